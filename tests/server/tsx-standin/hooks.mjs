// The stand-in server's .ts files are plain JavaScript: load them as ES modules, unchanged.
export async function load(url, context, nextLoad) {
  if (url.endsWith(".ts")) return nextLoad(url, { ...context, format: "module" });
  return nextLoad(url, context);
}
