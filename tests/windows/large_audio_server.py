#!/usr/bin/env python3
"""A speech service whose audio is larger than any the program was made for: an MP3 of at least
--mib MiB, the frames of --frames written over and over behind an ID3v2 tag, with an ID3v1 tag at
the end. It is made as it is sent, never held whole, and every request for it gets the same bytes.

GET /bin/makeColorPlusGuest.jsp?... answers the page that names the audio; GET /audio/large.mp3
sends it. GET /audio/large.json says what it holds: {"bytes": ..., "frames": ...}. Prints "ready"
once it listens.
"""
import argparse
import http.server
import json
import socketserver

ID3V2 = b"ID3\x03\x00\x00\x00\x00\x00\x16" + b"TIT2\x00\x00\x00\x0c\x00\x00\x00large audio"
ID3V1 = b"TAG" + b"large audio".ljust(125, b"\x00")


def frames_of(path):
    """The file's frames, tags excluded (an MPEG 1 or 2 layer III file at a fixed bit rate)."""
    data = open(path, "rb").read()
    if data[:3] == b"ID3":
        size = data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9]
        data = data[10 + size:]
    if data[-128:-125] == b"TAG":
        data = data[:-128]
    count = 0
    at = 0
    while at < len(data):
        b1, b2 = data[at + 1], data[at + 2]
        mpeg1 = (b1 >> 3) & 3 == 3
        rates = [44100, 48000, 32000][(b2 >> 2) & 3] // (1 if mpeg1 else 2)
        kbps = ([0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320] if mpeg1 else
                [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160])[b2 >> 4]
        at += (144 if mpeg1 else 72) * kbps * 1000 // rates + ((b2 >> 1) & 1)
        count += 1
    if at != len(data):
        raise SystemExit(f"{path}: not whole MP3 frames")
    return data, count


class Service(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        if self.path.startswith("/bin/makeColorPlusGuest.jsp?"):
            host = self.headers.get("Host", "localhost")
            self.send(b"text/html", ("<html><body><embed type='audio/mpeg' name='Products/MediaPlayer/' "
                                     f"src='http://{host}/audio/large.mp3' width='0' height='0' autostart='true'>"
                                     "</body></html>\n").encode("ascii"))
        elif self.path == "/audio/large.json":
            self.send(b"application/json", json.dumps({"bytes": server.size, "frames": server.frames}).encode())
        elif self.path == "/audio/large.mp3":
            self.send_response(200)
            self.send_header("Content-Type", "audio/mpeg")
            self.send_header("Content-Length", str(server.size))
            self.end_headers()
            self.wfile.write(ID3V2)
            for _ in range(server.repeats // server.batch):
                self.wfile.write(server.block)
            for _ in range(server.repeats % server.batch):
                self.wfile.write(server.unit)
            self.wfile.write(ID3V1)
        else:
            self.send_error(404)

    def send(self, kind, body):
        self.send_response(200)
        self.send_header("Content-Type", kind.decode())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--frames", required=True, help="an MP3 file whose frames are repeated")
    parser.add_argument("--mib", type=int, required=True, help="the least size of the audio")
    args = parser.parse_args()
    server = Server((args.address, args.port), Service)
    server.unit, frames = frames_of(args.frames)
    least = args.mib * 1024 * 1024
    server.repeats = -(-(least - len(ID3V2) - len(ID3V1)) // len(server.unit))
    server.batch = max(1, (1 << 20) // len(server.unit))
    server.block = server.unit * server.batch
    server.size = len(ID3V2) + server.repeats * len(server.unit) + len(ID3V1)
    server.frames = server.repeats * frames
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
