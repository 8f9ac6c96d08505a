// Registers the stand-in loader hooks for "--import tsx".
import { register } from "node:module";

register("./hooks.mjs", import.meta.url);
