// The official `openai` npm client, pointed at the service's base URL, gets valid MP3 and WAV and
// the API's errors: a client we did not write.
//
//   node openai_client_test.js TARVINEL_SPEECHD NODE_MODULES_DIR
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const [binary, modules] = process.argv.slice(2);
const OpenAI = require(path.join(modules, "openai"));

const failures = [];
function check(condition, what) {
  console.log((condition ? "ok   " : "FAIL ") + what);
  if (!condition) failures.push(what);
}

// Every frame whole, back to back up to the end; the seconds they hold, or -1.
function mp3Seconds(bytes) {
  const rates = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };
  const bitrates1 = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
  const bitrates2 = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160];
  let at = 0, samples = 0, rate = 0;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0 || ((bytes[at + 1] >> 1) & 3) !== 1) return -1;
    const version = (bytes[at + 1] >> 3) & 3;
    const kbps = (version === 3 ? bitrates1 : bitrates2)[bytes[at + 2] >> 4];
    rate = rates[version] && rates[version][(bytes[at + 2] >> 2) & 3];
    if (!kbps || !rate) return -1;
    const perFrame = version === 3 ? 1152 : 576;
    at += Math.floor((perFrame / 8) * kbps * 1000 / rate) + ((bytes[at + 2] >> 1) & 1);
    samples += perFrame;
  }
  return at === bytes.length && samples > 0 ? samples / rate : -1;
}

function wavSeconds(bytes) {
  if (bytes.length < 44 || bytes.toString("latin1", 0, 4) !== "RIFF" || bytes.toString("latin1", 8, 16) !== "WAVEfmt ")
    return -1;
  if (bytes.readUInt16LE(20) !== 1 || bytes.readUInt16LE(22) !== 1 || bytes.readUInt16LE(34) !== 16) return -1;
  if (bytes.toString("latin1", 36, 40) !== "data" || (bytes.length - 44) % 2 !== 0) return -1;
  return (bytes.length - 44) / 2 / bytes.readUInt32LE(24);
}

async function refusal(promise) {
  try {
    await promise;
    return null;
  } catch (error) {
    return error;
  }
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "speechd-openai-"));
  fs.writeFileSync(path.join(folder, "keys"), "sk-test-right\n");
  const service = spawn(binary, ["--listen", "127.0.0.1", "--port", "0", "--audio-dir", path.join(folder, "audio"),
                                 "--api-keys", path.join(folder, "keys"), "--max-chars", "20"],
                        { stdio: ["ignore", "pipe", "ignore"] });
  try {
    const line = await new Promise((resolve) => readline.createInterface({ input: service.stdout }).once("line", resolve));
    const port = /port (\d+),/.exec(line)[1];
    const baseURL = `http://127.0.0.1:${port}/v1`;
    const client = new OpenAI({ apiKey: "sk-test-right", baseURL, maxRetries: 0, timeout: 60000 });
    const input = "今天天气很好，我们去散步吧。";

    const mp3 = Buffer.from(await (await client.audio.speech.create(
      { model: "tts-1", voice: "alloy", input, response_format: "mp3" })).arrayBuffer());
    const mp3Time = mp3Seconds(mp3);
    check(mp3Time > 1.5, `a valid MP3 of ${mp3Time.toFixed(2)} s`);
    const wav = Buffer.from(await (await client.audio.speech.create(
      { model: "gpt-4o-mini-tts", voice: "nova", input, response_format: "wav", speed: 1.0 })).arrayBuffer());
    const wavTime = wavSeconds(wav);
    check(wavTime > 0 && Math.abs(wavTime - mp3Time) < 0.2, `a valid WAV of ${wavTime.toFixed(2)} s, as long as the MP3`);

    const models = await client.models.list();
    check(models.data.some((model) => model.id === "tts-1"), "the models list tts-1");

    const empty = await refusal(client.audio.speech.create({ model: "tts-1", voice: "alloy", input: "" }));
    check(empty instanceof OpenAI.BadRequestError && empty.status === 400 && empty.param === "input" &&
          empty.type === "invalid_request_error", "an empty input: BadRequestError 400 on input");
    const long = await refusal(client.audio.speech.create({ model: "tts-1", voice: "alloy", input: "长".repeat(21) }));
    check(long instanceof OpenAI.BadRequestError && long.status === 400 && /at most 20/.test(long.message),
          "a too long input: BadRequestError 400 naming the limit");
    const stranger = new OpenAI({ apiKey: "sk-test-wrong", baseURL, maxRetries: 0 });
    const wrong = await refusal(stranger.audio.speech.create({ model: "tts-1", voice: "alloy", input }));
    check(wrong instanceof OpenAI.AuthenticationError && wrong.status === 401 && wrong.code === "invalid_api_key",
          "a wrong key: AuthenticationError 401 invalid_api_key");
  } finally {
    service.kill("SIGTERM");
    await new Promise((resolve) => service.once("exit", resolve));
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(`${failures.length} failed`);
  process.exitCode = failures.length ? 1 : 0;
}

main().catch((error) => {
  console.log("FAIL " + (error.stack || error));
  process.exitCode = 1;
});
