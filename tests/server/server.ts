// Stand-in local web server for the shell's tests: answers the health request and serves a
// small editor page. ORVIK_TEST_SERVER_MODE picks a faulty behaviour: "exit:N" (end at once
// with code N), "silent" (accept connections, never answer), "status:N" (health answers N),
// "streams" (write to both output streams, then serve normally).
// Written as plain JavaScript so that it also runs where no TypeScript transform is available.
import http from "node:http";

const host = process.env.HOST ?? "127.0.0.1";
const port = Number(process.env.PORT ?? "3000");
const mode = process.env.ORVIK_TEST_SERVER_MODE ?? "";

if (mode.startsWith("exit:")) process.exit(Number(mode.slice(5)));

if (mode === "streams") {
  for (let i = 1; i <= 3; i++) {
    process.stdout.write(`out ${i}\n`);
    process.stderr.write(`err ${i}\n`);
  }
}

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>Orvik Video Editor</title></head>
<body><h1>Orvik Video Editor</h1>
<p id="stand-in">Stand-in server on port ${port}, MCP port ${process.env.MCP_PORT ?? "unknown"}.</p>
</body></html>
`;

const held = [];
const server = http.createServer((req, res) => {
  if (mode === "silent") {
    held.push(res);
    return;
  }
  if (req.url === "/api/health") {
    const status = mode.startsWith("status:") ? Number(mode.slice(7)) : 200;
    res.writeHead(status, { "content-type": "application/json" });
    res.end(JSON.stringify({ ok: status === 200 }));
    return;
  }
  if (req.url === "/" || req.url === "/index.html") {
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(page);
    return;
  }
  res.writeHead(404);
  res.end();
});
server.listen(port, host, () => console.log(`listening on ${host}:${port}`));
