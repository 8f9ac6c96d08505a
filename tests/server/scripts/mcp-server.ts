// Stand-in MCP server for the shell's tests: listens on MCP_HOST:MCP_PORT and answers every
// request with a small JSON text. ORVIK_TEST_MCP_MODE "exit:N" ends it at once with code N.
// Written as plain JavaScript so that it also runs where no TypeScript transform is available.
import http from "node:http";

const host = process.env.MCP_HOST ?? "127.0.0.1";
const port = Number(process.env.MCP_PORT ?? "3001");
const mode = process.env.ORVIK_TEST_MCP_MODE ?? "";

if (mode.startsWith("exit:")) process.exit(Number(mode.slice(5)));

http
  .createServer((req, res) => {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ server: "mcp", ok: true }));
  })
  .listen(port, host, () => console.log(`mcp listening on ${host}:${port}`));
