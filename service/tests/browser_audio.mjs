// Loads an audio address into an <audio> element of headless Chromium, driven over its DevTools
// pipe (no package needed), seeks to the middle and prints, as one JSON line, the duration the element
// reports, where the seek landed and every answer the browser got for the address.
//   node browser_audio.mjs CHROMIUM AUDIO_URL USER_DATA_DIR
import { spawn } from 'node:child_process';

const [chromium, url, userDataDir] = process.argv.slice(2);
const browser = spawn(chromium, [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${userDataDir}`,
    '--remote-debugging-pipe', 'about:blank',
], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map();
const answers = [];
let pending = Buffer.alloc(0);
fromBrowser.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end; (end = pending.indexOf(0)) >= 0; pending = pending.subarray(end + 1)) {
        const message = JSON.parse(pending.subarray(0, end).toString());
        if (message.id && waiting.has(message.id)) {
            waiting.get(message.id)(message);
            waiting.delete(message.id);
        } else if (message.method === 'Network.responseReceived' && message.params.response.url === url) {
            const { status, headers } = message.params.response;
            const range = Object.entries(headers).find(([name]) => name.toLowerCase() === 'content-range');
            answers.push({ status, contentRange: range ? range[1] : '' });
        }
    }
});
function send(method, params = {}, sessionId = undefined) {
    const id = nextId++;
    toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => waiting.set(id, (m) => (m.error ? reject(new Error(JSON.stringify(m.error))) : resolve(m.result))));
}

const timer = setTimeout(() => { console.log(JSON.stringify({ error: 'timed out', answers })); browser.kill('SIGKILL'); process.exit(1); }, 60000);
try {
    const { targetInfos } = await send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const { sessionId } = await send('Target.attachToTarget', { targetId: page.targetId, flatten: true }, undefined);
    await send('Network.enable', {}, sessionId);
    const script = `new Promise((resolve, reject) => {
        const audio = document.createElement('audio');
        audio.preload = 'metadata';
        audio.onerror = () => reject(new Error('media error ' + (audio.error && audio.error.code)));
        audio.onloadedmetadata = () => {
            const duration = audio.duration;
            audio.onseeked = () => resolve({ duration, seekedTo: audio.currentTime });
            audio.currentTime = duration / 2;
        };
        audio.src = ${JSON.stringify(url)};
        document.body.appendChild(audio);
    })`;
    const { result, exceptionDetails } = await send('Runtime.evaluate', { expression: script, awaitPromise: true, returnByValue: true }, sessionId);
    if (exceptionDetails) throw new Error(JSON.stringify(exceptionDetails));
    await new Promise((resolve) => setTimeout(resolve, 500));  // the seek's answer may be reported just after
    console.log(JSON.stringify({ ...result.value, answers }));
    await send('Browser.close').catch(() => {});
} catch (error) {
    console.log(JSON.stringify({ error: String(error), answers }));
    browser.kill('SIGKILL');
    process.exitCode = 1;
}
clearTimeout(timer);
