// The loopback HTTP(S) server of the request tests (tests/fixtures/http/server.py under Debian's
// /usr/bin/python3): started per test, it prints its port, answers a bounded number of requests
// and exits by itself; the destructor stops it in any case.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class HttpTestServer {
public:
    // Starts the server with extra arguments ("--requests", "9", "--cert", ...). False when it
    // does not start or prints no port.
    bool Start(const std::vector<std::string>& extra = {}) {
        int out[2];
        if (pipe(out) != 0) return false;
        const std::string script = std::string(CORVANE_FIXTURES) + "/http/server.py";
        std::vector<std::string> words{"/usr/bin/python3", script};
        words.insert(words.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            return false;
        }
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        m_port = std::atoi(line.c_str());
        return m_port > 0;
    }

    ~HttpTestServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }

    // Lets the held half of the "/gate" route's body go.
    void OpenGate() const {
        if (m_pid > 0) kill(m_pid, SIGUSR1);
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// A test CA and a server certificate for 127.0.0.1 signed by it, made with openssl in folder:
// ca.pem, server.pem, server.key. False when openssl fails.
inline bool HttpTestServer_MakeCertificates(const std::string& folder) {
    const std::string q = "'" + folder + "'";
    const std::string commands =
        "cd " + q + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=CorvaneTestCA -keyout ca.key -out ca.pem "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr >/dev/null 2>&1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf "
        "-out server.pem >/dev/null 2>&1";
    return std::system(commands.c_str()) == 0;
}
