/*
 * Starts a real nginx in the foreground with a configuration built from the deployed site file, in
 * front of given service ports, and reads back its logs. The constructor picks a work folder
 * unique to the process and object, then tries up to three free ports, each through Start, which
 * writes nginx.conf, spawns nginx and waits until the port accepts. Config pulls the rate and
 * connection zones from the deployed file via LimitZones, keyed additionally by X-Test-Client, and
 * includes the deployed server part as it is. AccessLog parses the four pipe-separated fields that
 * Config's log_format writes; the destructor stops nginx and removes the work folder.
 */
#include "NginxFront.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;
namespace fs = std::filesystem;

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port free right now; nginx takes it a moment later, so a start that fails is tried again.
int FreePort() {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(sock);
    return port;
}

// True once something listens on the port; the probe connection is closed at once.
bool Accepts(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return connected;
}

// argv[0] must be a path, since posix_spawn does not search PATH. stdout is opened in append mode
// on output and stderr is made a copy of it, so both streams land in one file. Returns -1 if the
// spawn fails.
pid_t Spawn(std::vector<std::string> args, const fs::path& output) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The per-client zones as the deployed site defines them, but with every test client apart: on
// loopback they all come from one address, and each names itself in its X-Test-Client header.
std::string LimitZones() {
    std::istringstream site(ReadAll(fs::path(SPEECHD_DEPLOY_DIR) / "tarvinel-speechd.conf"));
    std::string zones;
    for (std::string line; std::getline(site, line);) {
        if (!line.starts_with("limit_req_zone ") && !line.starts_with("limit_conn_zone ")) continue;
        const std::string key = "$binary_remote_addr";
        const size_t at = line.find(key);
        if (at != std::string::npos) line.insert(at + key.size(), "$http_x_test_client");
        zones += "  " + line + "\n";
    }
    return zones;
}

// Single process, in the foreground: it runs as whoever runs the test and stops with it.
std::string Config(const fs::path& dir, const std::vector<int>& instancePorts, const fs::path& root, int port) {
    std::ostringstream conf;
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << (dir / "nginx.pid").string() << ";\n"
         << "error_log " << (dir / "error.log").string() << " warn;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << temp << "_temp_path " << (dir / "temp" / temp).string() << ";\n";
    }
    // As Debian's nginx.conf has it: the deployed file must hold its own against it.
    conf << "  gzip on;\n  gzip_min_length 1;\n" << LimitZones();
    // Four fields separated by '|', the exact shape AccessLog splits and keeps.
    conf << "  log_format test '$http_x_test_client|$upstream_addr|$upstream_status|$status';\n"
         << "  access_log " << (dir / "access.log").string()
         << " test;\n"
         // As in deploy/tarvinel-speechd.conf.
         << "  upstream tarvinel_speechd {\n    zone tarvinel_speechd 64k;\n    least_conn;\n";
    // Each instance gets the same failure settings, so that after three failures within 5 seconds
    // nginx leaves it out for 5 seconds.
    for (const int instance : instancePorts) {
        conf << "    server 127.0.0.1:" << instance << " max_fails=3 fail_timeout=5s;\n";
    }
    conf << "  }\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root.string() << ";\n"
         << "    include " << SPEECHD_DEPLOY_DIR << "/tarvinel-speechd-server.conf;\n  }\n}\n";
    return conf.str();
}

}  // namespace

NginxFront::NginxFront(const std::vector<int>& instancePorts, const fs::path& root) {
    // The counter and the process id together keep two fronts in one test, or two test processes,
    // from sharing a folder; remove_all then clears a leftover of an earlier run with the same
    // name.
    static std::atomic<int> made{0};
    dir_ = fs::path(NGINX_WORK_DIR) / (std::to_string(getpid()) + "-" + std::to_string(made++));
    fs::remove_all(dir_);
    for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
        const int port = FreePort();
        // A failed Start leaves port_ at -1, so the loop moves to another free port; after three
        // failures Started() is false.
        if (port > 0 && Start(instancePorts, root, port)) port_ = port;
    }
}

bool NginxFront::Start(const std::vector<int>& instancePorts, const fs::path& root, int port) {
    std::error_code error;
    fs::create_directories(dir_ / "temp", error);
    // The trailing "/" on -p and the explicit -e make nginx take its prefix and its early error
    // log from the work folder too.
    std::ofstream(dir_ / "nginx.conf") << Config(dir_, instancePorts, root, port);
    pid_ = Spawn({NGINX_BINARY, "-p", dir_.string() + "/", "-c", (dir_ / "nginx.conf").string(), "-e",
                  (dir_ / "error.log").string()},
                 dir_ / "output.log");
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // nginx has exited, e.g. because the port was taken in the meantime or the configuration
        // was refused; waiting longer would only run out the 10 seconds.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
        if (Accepts(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
}

NginxFront::~NginxFront() {
    // SIGTERM first so nginx shuts down on its own; SIGKILL only if it has not ended after 10
    // seconds.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

// error.log holds what nginx logs itself; output.log holds what it printed to stdout and stderr.
std::string NginxFront::ErrorLog() const { return ReadAll(dir_ / "error.log") + ReadAll(dir_ / "output.log"); }

std::vector<NginxFront::Logged> NginxFront::AccessLog() const {
    std::vector<Logged> entries;
    std::istringstream lines(ReadAll(dir_ / "access.log"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
        if (fields.size() != 4) continue;
        // A status that is not a number becomes 0 through atoi; lines without exactly four fields
        // are skipped.
        entries.push_back({fields[0], fields[1], fields[2], std::atoi(fields[3].c_str())});
    }
    return entries;
}

std::string NginxVersion() {
    // nginx -v prints to stderr, hence the redirect into the pipe; only the first line is read.
    FILE* pipe = popen(NGINX_BINARY " -v 2>&1", "r");
    if (!pipe) return "";
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string text = got ? line : "";
    const size_t at = text.find("nginx/");
    if (at == std::string::npos) return "";
    // "nginx version: nginx/x.y.z\n" becomes "nginx/x.y.z" once the prefix is cut and the trailing
    // newline and spaces are stripped.
    text = text.substr(at);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}
