// The HTTP built-ins as a game sees them, against loopback servers: ids at once, results through
// event 62 a few frames later, buffers and files as targets, at most 8 requests at once, HTTPS
// with a trusted test CA only, and the runner's own answers when a request fails.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/HttpTestServer.h"
#include "FileGameText.h"
#include "Harness.h"

namespace fs = std::filesystem;

namespace {

using namespace file_text;

// With `*`, clients that honour no_proxy skip proxies altogether, so a proxy set on the machine
// cannot come between the game and the loopback servers.
constexpr char kNoProxy[] = "no_proxy=*";

// One game: create starts the requests; every finished request prints one line of its map
// ("id status http_status result contentLength sizeDownloaded X-Dup"), every progress event
// "progress contentLength", and the game ends after the last expected result (then `after` runs).
std::string HttpGame(const std::string& create, int results, const std::string& after = "") {
    const std::string headers = AsyncValue("response_headers");
    // A header or map entry that is absent prints as "undefined", so the fields keep their places.
    // An empty result leaves two spaces in a row, as in "1 -1 200  undefined".
    const std::string finished =
        Show(Join({AsyncValue("id"), AsyncValue("status"), AsyncValue("http_status"), AsyncValue("result"),
                   AsyncValue("contentLength"), AsyncValue("sizeDownloaded"),
                   Call("ds_map_find_value", {headers, Str("X-Dup")})})) +
        Increment("n") + When("n", results, "notyet", after + Drop(Call("game_end")));
    // Status 1 marks a progress event: it prints its line and jumps to done, past the increment of
    // n. Other statuses, 0 and -1 alike, fall to final and count as finished, so a failed request
    // still brings the game closer to its end.
    const std::string async = AsyncValue("status") + "pushi.e 1\nset.i.v eq\nbf final\n" +
                              Show(Join({Str("progress"), AsyncValue("contentLength")})) + "b done\nfinal:\n" +
                              finished + "done:\n";
    // n is set before the requests are started, since the event 62 code increments and compares
    // it.
    return OneRoomGame("Http", Event("create", SetGlobal("n", Int(0)) + create) + Event("other 62", async));
}

class HttpBuiltins : public E2ETest {
protected:
    // The 30000 ms is only an upper limit, as the game calls game_end itself after its last
    // expected result. The exit check is an EXPECT, so the caller still gets the run and can
    // compare its lines.
    RunResult Run(const std::string& game, std::vector<std::string> env = {}) {
        env.push_back(kNoProxy);
        RunResult r = RunUntilQuit(WritePackage(game), 30000, env);
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return r;
    }
    // The game's lines without progress lines, sorted (requests finish in any order), and
    // whether a progress line was seen.
    static std::vector<std::string> Results(const RunResult& r, std::vector<std::string>* progress = nullptr) {
        std::vector<std::string> lines;
        for (const std::string& line : r.outputLines) {
            if (line.rfind("progress ", 0) == 0) {
                if (progress != nullptr) progress->push_back(line);
                continue;
            }
            // Error lines are dropped here as well, so a test that cares about them has to count
            // them in r.outputLines itself.
            if (line.rfind("DirectX11", 0) == 0 || line.rfind("HttpError:", 0) == 0) continue;
            lines.push_back(line);
        }
        // The order is that of strings, not of ids: "-1" comes before "0", and "10 ..." before "2
        // ...". An expected list with several lines must be in the same order.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // The last folder is the game name that HttpGame gives to OneRoomGame; the two must stay
    // equal.
    fs::path Save() const { return saveRoot() / "Http"; }
};

TEST_F(HttpBuiltins, ResultsArriveAsEvents) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "8"}));
    // The two refused calls return -1 and use up no id, so the first accepted request is still 0.
    // They also bring no event, which is why ten calls lead to eight results.
    const std::string create =
        // Refused at once: only "http://" and "https://" as written.
        Show(Call("http_get", {Str(server.Url("/text", "HTTP"))})) +
        Show(Call("http_get", {Str(server.Url("/text", "ftp"))})) +
        Drop(Call("http_get", {Str(server.Url("/text"))})) +                                 // 0
        Drop(Call("http_get", {Str(server.Url("/empty"))})) +                                // 1
        Drop(Call("http_get", {Str(server.Url("/slow"))})) +                                 // 2
        // An empty buffer: no body is sent, the answer goes into it.
        SetGlobal("b", Call("buffer_create", {Int(1), Int(1), Int(1)})) +
        Drop(Call("http_request", {Str(server.Url("/echo")), Str("GET"), Call("ds_map_create"), Global("b")})) +  // 3
        // A buffer at position 10: "Content-Length" says how much of it is sent.
        SetGlobal("c", Call("buffer_create", {Int(16), Int(1), Int(1)})) +
        Drop(Call("buffer_write", {Global("c"), Int(13), Str("0123456789")})) +
        SetGlobal("m", Call("ds_map_create")) + Drop(Call("ds_map_add", {Global("m"), Str("Content-Length"), Str("4")})) +
        Drop(Call("http_request", {Str(server.Url("/echo")), Str("POST"), Global("m"), Global("c")})) +  // 4
        Drop(Call("http_get_file", {Str(server.Url("/bytes")), Str("dl/bytes.bin")})) +                   // 5
        Drop(Call("http_post_string", {Str(server.Url("/echo")), Str("a=1")})) +                          // 6
        Drop(Call("http_get", {Str(server.Url("/status/404"))}));                                         // 7
    // The seek puts the buffer back at its start, so the read does not depend on where the
    // download left the position.
    const std::string after = Drop(Call("buffer_seek", {Global("b"), Int(0), Int(0)})) +
                              Show(Join({Str("buffer"), Call("buffer_read", {Global("b"), Int(11)})}));
    const RunResult r = Run(HttpGame(create, 8, after));

    std::vector<std::string> progress;
    std::vector<std::string> results = Results(r, &progress);
    // The result is compared as text, so links in the test folder's path must be resolved first.
    // The weak form also accepts a missing file, so a failed download shows up as a mismatch and
    // not as an exception.
    const std::string savedFile = fs::weakly_canonical(Save() / "dl" / "bytes.bin").string();
    std::vector<std::string> expected = {
        "-1",
        "-1",
        "0 0 200 hello undefined undefined first",
        "1 -1 200  undefined undefined undefined",
        "2 0 200 aaaaabbbbb undefined undefined undefined",
        "3 0 200 48 48 48 undefined",
        "4 0 200 POST 4 c4b5c86bd577da3d93fea7c89cba61c78b48e589 - undefined undefined undefined",
        "5 0 200 " + savedFile + " undefined undefined undefined",
        "6 0 200 POST 3 86eda770a6060824b090dd4df091e3bd4121279c application/x-www-form-urlencoded undefined undefined "
        "undefined",
        "7 0 404 status 404 undefined undefined undefined",
        "buffer GET 0 da39a3ee5e6b4b0d3255bfef95601890afd80709 -",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(results, expected) << r.Describe();
    // One progress event with length 10, the size of a body such as "aaaaabbbbb", is enough; how
    // many arrive depends on timing.
    EXPECT_NE(std::find(progress.begin(), progress.end(), "progress 10"), progress.end()) << r.Describe();
    // The expected file holds each byte value once, so a zero byte or a line break changed on the
    // way to disk would show.
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    EXPECT_EQ(Harness_ReadFile(Save() / "dl" / "bytes.bin"), bytes);
}

TEST_F(HttpBuiltins, EightAtOnceBigBodiesAndFailures) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "12"}));
    // The second server lives only inside this block. Its port number outlives it and serves as an
    // address where the connection is refused.
    int closedPort = 0;
    {
        HttpTestServer gone;
        ASSERT_TRUE(gone.Start());
        closedPort = gone.Port();
    }
    std::string create;
    // Ids follow the order of the calls: 0 to 8 are held, 9 is the large post, 10 the redirect, 11
    // the cut body and 12 the closed port. The first twelve go to the server, which is its
    // --requests count.
    for (int i = 0; i < 9; ++i) create += Drop(Call("http_get", {Str(server.Url("/hold/" + std::to_string(i)))}));
    create += Drop(Call("http_post_string", {Str(server.Url("/echo")), Call("string_repeat", {Str("x"), Int(200000)})}));
    create += Drop(Call("http_get", {Str(server.Url("/redirect-ftp"))}));
    create += Drop(Call("http_get", {Str(server.Url("/huge"))}));
    create += Drop(Call("http_get", {Str("http://127.0.0.1:" + std::to_string(closedPort) + "/")}));
    const RunResult r = Run(HttpGame(create, 13));

    // Each result line by its request id.
    std::map<int, std::string> byId;
    // atoi stops at the first space and so yields the id. Two lines with one id would overwrite
    // each other, and the size check below would then find fewer than 13.
    for (const std::string& line : Results(r)) byId[std::atoi(line.c_str())] = line;
    ASSERT_EQ(byId.size(), 13u) << r.Describe();
    int late = 0;
    for (int id = 0; id < 9; ++id) {
        // "<most held at once> <late>": 8 at once, and one started only when another had ended.
        EXPECT_EQ(byId[id].find(std::to_string(id) + " 0 200 8 "), 0u) << byId[id];
        // Adds 1 for a reply such as "8 0 200 8 1 ...". With nine requests and eight places
        // exactly one has to wait; the test does not fix which.
        late += byId[id].find(" 0 200 8 1 ") != std::string::npos;
    }
    EXPECT_EQ(late, 1) << r.Describe();
    EXPECT_NE(byId[9].find("9 0 200 POST 200000 62951f943c41cdd326e5ce2b53a779e7916a820d"), std::string::npos) << byId[9];
    // Eleven characters reach just past the empty result: "10 -1 302" and two spaces. The fields
    // after it are left open.
    EXPECT_EQ(byId[10].substr(0, 11), "10 -1 302  ") << "the ftp address is not followed";
    EXPECT_EQ(byId[11], "11 0 200 0123456789 undefined undefined undefined");
    // No server answered here, yet http_status reads 200; only the status of -1 tells this failure
    // from a success.
    EXPECT_EQ(byId[12], "12 -1 200  undefined undefined undefined");
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    size_t errors = 0;
    // Counts in the unfiltered lines, because Results leaves the HttpError lines out.
    for (const std::string& line : r.outputLines) errors += line.rfind("HttpError:", 0) == 0;
    EXPECT_EQ(errors, 3u) << out;  // the refused redirect, the cut body, the refused connection
}

TEST_F(HttpBuiltins, RequestHeadersComeFromTheMapWithoutLineBreaks) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "1"}));
    // Sent as it stands, the value of X-Bad would end its own header line and start a second
    // header. The whole entry is expected to be left out, with a note in the debug output, while
    // X-Test still goes through.
    const std::string create =
        SetGlobal("m", Call("ds_map_create")) + Drop(Call("ds_map_add", {Global("m"), Str("X-Test"), Str("yes")})) +
        Drop(Call("ds_map_add", {Global("m"), Str("X-Bad"), Bytes("a\r\nX-Injected: 1")})) +
        Drop(Call("ds_map_add", {Global("m"), Str("X-Number"), Int(5)})) +
        // Number keys make no header; the walk over 0 and -0 ends.
        Drop(Call("ds_map_add", {Global("m"), Num(0.0), Str("zero")})) +
        Drop(Call("ds_map_add", {Global("m"), Num(-0.0), Str("minus zero")})) +
        Drop(Call("http_request", {Str(server.Url("/headers")), Str("GET"), Global("m"), Str("")}));
    const RunResult r = Run(HttpGame(create, 1));
    EXPECT_EQ(Results(r), std::vector<std::string>{"0 0 200 yes - undefined undefined undefined"}) << r.Describe();
    EXPECT_NE(Harness_ReadFile(dir() / "debug.txt").find("http_request: a header holding a line break is not sent"),
              std::string::npos);
}

// A buffer body without "Content-Length" is its text up to the first zero byte; the empty text
// names buffer 0.
TEST_F(HttpBuiltins, ABufferBodyIsItsTextAndTheEmptyTextNamesBufferZero) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "2"}));
    // z has to be created before c, as the first buffer gets number 0, the one the empty text
    // stands for. Both bodies are 3 bytes long, so it is the differing digests that show which
    // buffer was sent.
    const std::string create =
        SetGlobal("z", Call("buffer_create", {Int(16), Int(1), Int(1)})) +  // buffer 0: "xyz", a zero, "tail"
        Drop(Call("buffer_write", {Global("z"), Int(11), Str("xyz")})) +
        Drop(Call("buffer_write", {Global("z"), Int(13), Str("tail")})) +
        SetGlobal("c", Call("buffer_create", {Int(16), Int(1), Int(1)})) +
        Drop(Call("buffer_write", {Global("c"), Int(11), Str("abc")})) +
        Drop(Call("buffer_write", {Global("c"), Int(13), Str("def")})) +
        Drop(Call("http_request", {Str(server.Url("/echo")), Str("POST"), Call("ds_map_create"), Global("c")})) +  // 0
        Drop(Call("http_request", {Str(server.Url("/echo")), Str("POST"), Call("ds_map_create"), Str("")}));      // 1
    const RunResult r = Run(HttpGame(create, 2));
    EXPECT_EQ(Results(r), (std::vector<std::string>{
                              "0 0 200 POST 3 a9993e364706816aba3e25717850c26c9cd0d89d - undefined undefined undefined",
                              "1 0 200 POST 3 66b27417d37e024c46526c2f6d358a754fc552f3 - undefined undefined undefined",
                          }))
        << r.Describe();
}

TEST_F(HttpBuiltins, HttpsTrustsTheBundleInSslCertFileOnly) {
    // The certificates must exist before the server starts, since it is given server.pem and
    // server.key; the first run then reads ca.pem from the same folder.
    ASSERT_TRUE(HttpTestServer_MakeCertificates(dir().string()));
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", "2", "--cert", (dir() / "server.pem").string(), "--key",
                              (dir() / "server.key").string()}));
    const std::string game = HttpGame(Drop(Call("http_get", {Str(server.Url("/text", "https"))})), 1);

    RunResult r = Run(game, {"SSL_CERT_FILE=" + (dir() / "ca.pem").string()});
    EXPECT_EQ(Results(r), std::vector<std::string>{"0 0 200 hello undefined undefined first"}) << r.Describe();

    // Removes the first run's output, so that its lines cannot be taken for those of the second
    // run.
    fs::remove(dir() / "out.txt");
    // The same game and server, now without SSL_CERT_FILE: the test CA is unknown and the request
    // must fail, with status -1, an empty result and one HttpError line.
    r = Run(game);
    EXPECT_EQ(Results(r), std::vector<std::string>{"0 -1 200  undefined undefined undefined"}) << r.Describe();
    EXPECT_EQ(std::count_if(r.outputLines.begin(), r.outputLines.end(),
                            [](const std::string& l) { return l.rfind("HttpError:HttpSendRequest: ", 0) == 0; }),
              1)
        << r.Describe();
}

TEST_F(HttpBuiltins, DownloadsKeepToTheSaveAreaPathTable) {
    // This folder lies outside the save area but inside the test folder, so a download that lands
    // there can be noticed.
    const fs::path elsewhere = dir() / "elsewhere";
    SaveAreaPaths_Prepare(Save(), elsewhere);
    // The table's size sets both the server's request count and the results the game waits for, so
    // each name in it, whatever its form, has to end in a finished event.
    const int count = static_cast<int>(std::size(kSaveAreaPathCases));
    HttpTestServer server;
    ASSERT_TRUE(server.Start({"--requests", std::to_string(count)}));
    std::string create;
    for (const SaveAreaPathCase& c : kSaveAreaPathCases)
        create += Drop(Call("http_get_file", {Str(server.Url("/bytes")), Str(c.name)}));
    Run(HttpGame(create, count));
    // Comparing with an empty list, and not just testing for emptiness, makes a failure print each
    // problem found.
    EXPECT_EQ(SaveAreaProblems(Save(), dir(), elsewhere), std::vector<std::string>{});
}

}  // namespace
