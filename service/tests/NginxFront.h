#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// nginx in front of speech service instances, configured as deployed (the server part is
// service/deploy/tarvinel-speechd-server.conf itself), on a free loopback port, with its prefix,
// temporary folders and logs in a folder of the build tree of its own; stopped when the owner goes.
class NginxFront {
  public:
    // root: the folder that holds the instances' shared audio folder as audio/.
    NginxFront(const std::vector<int>& instancePorts, const std::filesystem::path& root);
    ~NginxFront();
    NginxFront(const NginxFront&) = delete;
    NginxFront& operator=(const NginxFront&) = delete;

    bool Started() const { return port_ > 0; }
    int Port() const { return port_; }
    std::string ErrorLog() const;

    // One line per request answered so far: the client's X-Test-Client header, the instances tried
    // in order and their answers' statuses (as nginx writes them, "-" where none), and the status the
    // client got.
    struct Logged {
        std::string client;
        std::string upstreams;
        std::string upstreamStatuses;
        int status = 0;
    };
    std::vector<Logged> AccessLog() const;

  private:
    bool Start(const std::vector<int>& instancePorts, const std::filesystem::path& root, int port);

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = -1;
};

// "nginx/1.22.1", as nginx -v names itself, or "".
std::string NginxVersion();
