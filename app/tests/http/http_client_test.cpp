/*
 * Tests HttpClient against fake servers on the loopback address. It covers what a send returns and
 * puts on the wire, how bodies become text by charset, and which redirects each RedirectRule
 * follows. It also covers what is refused before sending, and how time-outs, body limits and cut
 * bodies fail, with HttpFailureStage telling which part failed. The last tests check the free
 * helpers for charset parameters, status phrases, percent encoding, URL parsing and loopback host
 * names. Each test sets replies before sending, then inspects what the servers recorded.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/hostile_bodies.h"
#include "support/raw_request_capture.h"
#include "support/resident_growth.h"
#include "support/sanitizer.h"
#include "http/body_text.h"
#include "http/http_client.h"
#include "http/http_status.h"
#include "http/url_text.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
protected:
    // Each test runs http_global_init before it sends anything.
    void SetUp() override { http_global_init(); }

    // Declared before the client so that the client (and its open connections)
    // goes first and the server stops at once.
    FakeHttpServer server;
    // A second server, on another port, serves redirects that leave the first one.
    FakeHttpServer other_server;
    HttpClient client;
};

// Header lookup ignores case, so "x-extra" finds X-Extra. The server's reply carries
// application/json without the test setting it. No User-Agent goes out unless the request adds
// one.
TEST_F(HttpClientTest, GetReturnsStatusHeadersAndBodyAndSendsTheHeadersAsGiven) {
    FakeHttpReply reply;
    reply.status = 201;
    reply.body = "[1,2]";
    reply.headers.push_back({"X-Extra", "yes"});
    server.reply("/things?a=1", reply);

    HttpRequest request = HttpRequest::get(server.base_url() + "/things?a=1");
    request.headers.push_back({"X-Other", "v a l"});
    Result<HttpResponse> response = client.send(request);

    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "[1,2]");
    EXPECT_EQ(response->header("x-extra"), "yes");
    EXPECT_EQ(response->header("Content-Type"), "application/json");
    EXPECT_FALSE(response->header("X-Missing").has_value());

    ASSERT_EQ(server.requests().size(), 1u);
    RecordedRequest sent = server.requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/things?a=1");
    EXPECT_EQ(sent.header("X-Other"), "v a l");
    EXPECT_FALSE(sent.header("User-Agent").has_value());
}

// The raw request head shows the header sent with nothing after the colon, rather than dropped.
TEST_F(HttpClientTest, AHeaderWithAnEmptyValueIsSentEmpty) {
    RawRequestCapture capture("{}");
    HttpRequest request = HttpRequest::get(capture.base_url() + "/x");
    request.headers.push_back({"X-Api-Key", ""});
    ASSERT_TRUE(client.send(request).ok());
    ASSERT_EQ(capture.heads().size(), 1u);
    EXPECT_NE(capture.heads()[0].find("\r\nX-Api-Key:\r\n"), std::string::npos) << capture.heads()[0];
}

// Only the leading mark is dropped and the trailing one stays. Once a charset is named, the same
// bytes are converted by that charset instead.
TEST_F(HttpClientTest, TextDropsALeadingByteOrderMark) {
    HttpResponse response;
    response.body = "\xEF\xBB\xBF[1]\xEF\xBB\xBF";
    EXPECT_EQ(response.text(), "[1]\xEF\xBB\xBF");
    response.headers = {{"Content-Type", "text/plain; charset=windows-1252"}};
    response.body = "\xEF\xBB\xBFx";  // in that charset three letters, no mark
    EXPECT_EQ(response.text(), "\xC3\xAF\xC2\xBB\xC2\xBFx");
}

// Both recorded requests share one remote port, so one connection carried them both.
TEST_F(HttpClientTest, RequestsInARowReuseTheConnection) {
    server.reply("/a", FakeHttpReply{});
    ASSERT_TRUE(client.send(HttpRequest::get(server.base_url() + "/a")).ok());
    ASSERT_TRUE(client.send(HttpRequest::get(server.base_url() + "/a")).ok());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].remote_port, server.requests()[1].remote_port);
}

TEST_F(HttpClientTest, PostsJsonBodies) {
    server.reply("/post", FakeHttpReply{});
    Result<HttpResponse> response = client.send(HttpRequest::post_json(server.base_url() + "/post", "{\"a\":1}"));
    ASSERT_TRUE(response.ok()) << response.error();
    RecordedRequest sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "{\"a\":1}");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
}

// The cases cover a charset named with other case and quotes, a multibyte charset, a type with no
// charset, an unknown charset and a cut-off sequence under utf-8. Bytes that cannot be converted
// end in the same replacement bytes each time.
TEST_F(HttpClientTest, TextIsDecodedByTheCharsetOfTheContentType) {
    struct Case {
        const char* content_type;
        std::string body;
        std::string text;
    } cases[] = {
        {"text/plain; charset=ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"text/plain; Charset=\"windows-1252\"", "\x80", "\xE2\x82\xAC"},
        {"text/plain; charset=Shift_JIS", "\x82\xA0\x82", "\xE3\x81\x82\xEF\xBF\xBD"},
        {"application/json", "ok \xFF", "ok \xEF\xBF\xBD"},
        {"text/plain; charset=no-such-charset", "\xC3\xA9\xFF", "\xC3\xA9\xEF\xBF\xBD"},
        {"text/plain;charset=utf-8", "\xE2\x82", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        FakeHttpReply reply;
        reply.content_type = c.content_type;
        reply.body = c.body;
        // Each round replaces the reply for /text, so one path serves every case.
        server.reply("/text", reply);
        Result<HttpResponse> response = client.send(HttpRequest::get(server.base_url() + "/text"));
        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->text(), c.text) << c.content_type;
    }
}

// Returns the charset value with quotes and surrounding spaces removed, among other parameters. A
// type without one, or an empty type, gives an empty string.
TEST(BodyText, CharsetParameter) {
    EXPECT_EQ(content_type_charset("text/html; charset=\"UTF-8\""), "UTF-8");
    EXPECT_EQ(content_type_charset("text/html;q=1; charset=latin1 ;x=y"), "latin1");
    EXPECT_EQ(content_type_charset("application/json"), "");
    EXPECT_EQ(content_type_charset(""), "");
}

// Under both rules a redirect to a path on the same server is followed, and url reports the final
// address.
TEST_F(HttpClientTest, RedirectsOnTheSameHostAreFollowed) {
    server.reply("/old", FakeHttpReply::redirect(302, "/new"));
    FakeHttpReply target;
    target.body = "here";
    server.reply("/new", target);
    for (RedirectRule rule : {RedirectRule::follow, RedirectRule::same_host}) {
        HttpRequest request = HttpRequest::get(server.base_url() + "/old");
        request.redirects = rule;
        Result<HttpResponse> response = client.send(request);
        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "here");
        EXPECT_EQ(response->url, server.base_url() + "/new");
    }
}

// With a secret header and same_host, a redirect to another host name or port comes back as the
// 307 itself. This holds even when that name reaches the same machine. Only the two /old requests
// reach the first server, and none reaches the second.
TEST_F(HttpClientTest, SecretRequestsAreNotRedirectedToAnotherHostOrPort) {
    // "localhost" is another host name than 127.0.0.1; the other server is another port.
    std::string elsewhere[] = {
        "http://localhost:" + std::to_string(server.port()) + "/new",
        other_server.base_url() + "/new",
    };
    other_server.reply("/new", FakeHttpReply{});
    server.reply("/new", FakeHttpReply{});
    for (const std::string& location : elsewhere) {
        server.reply("/old", FakeHttpReply::redirect(307, location));
        HttpRequest request = HttpRequest::get(server.base_url() + "/old");
        request.headers.push_back({"X-Api-Key", "secret"});
        request.redirects = RedirectRule::same_host;
        Result<HttpResponse> response = client.send(request);
        ASSERT_TRUE(response.ok()) << response.error();
        EXPECT_EQ(response->status, 307) << location;  // handed back, not followed
    }
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(other_server.requests().empty());
}

// By default a redirect to the other loopback server is followed, but one to plain http outside is
// handed back as the 302. RedirectRule::never hands back the 301.
TEST_F(HttpClientTest, OrdinaryRedirectsGoToOtherHostsButNeverToPlainHttpOutside) {
    other_server.reply("/there", FakeHttpReply{});
    server.reply("/away", FakeHttpReply::redirect(301, other_server.base_url() + "/there"));
    Result<HttpResponse> followed = client.send(HttpRequest::get(server.base_url() + "/away"));
    ASSERT_TRUE(followed.ok()) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(other_server.requests().size(), 1u);

    server.reply("/outside", FakeHttpReply::redirect(302, "http://example.invalid/x"));
    Result<HttpResponse> refused = client.send(HttpRequest::get(server.base_url() + "/outside"));
    ASSERT_TRUE(refused.ok()) << refused.error();
    EXPECT_EQ(refused->status, 302);

    HttpRequest never = HttpRequest::get(server.base_url() + "/away");
    never.redirects = RedirectRule::never;
    EXPECT_EQ(client.send(never)->status, 301);
}

// A 303 after a POST is followed with a GET. A redirect to itself ends with "too many redirects"
// instead of looping.
TEST_F(HttpClientTest, SeeOtherTurnsAPostIntoAGetAndLoopsEnd) {
    server.reply("/form", FakeHttpReply::redirect(303, "/done"));
    server.reply("/done", FakeHttpReply{});
    Result<HttpResponse> response = client.send(HttpRequest::post_json(server.base_url() + "/form", "{}"));
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(server.requests().back().target, "/done");

    server.reply("/loop", FakeHttpReply::redirect(302, "/loop"));
    Result<HttpResponse> loop = client.send(HttpRequest::get(server.base_url() + "/loop"));
    EXPECT_FALSE(loop.ok());
    EXPECT_EQ(loop.error(), "too many redirects");
}

// Header values holding CR, LF or other control characters are refused before anything goes out,
// but a tab is accepted. The server therefore records only the tab request. Plain http outside, an
// ftp scheme and text that is no address also fail.
TEST_F(HttpClientTest, RefusesBeforeSendingWhatIsUnsafe) {
    server.reply("/a", FakeHttpReply{});
    const char* bad_values[] = {"key\r\nX-Injected: 1", "key\n", "a\x01", "del\x7F"};
    for (const char* value : bad_values) {
        HttpRequest request = HttpRequest::get(server.base_url() + "/a");
        request.headers.push_back({"X-Api-Key", value});
        EXPECT_FALSE(client.send(request).ok());
    }
    HttpRequest tab = HttpRequest::get(server.base_url() + "/a");
    tab.headers.push_back({"X-Api-Key", "with\ttab"});
    EXPECT_TRUE(client.send(tab).ok());
    EXPECT_EQ(server.requests().size(), 1u);

    EXPECT_FALSE(client.send(HttpRequest::get("http://example.invalid/")).ok());
    EXPECT_FALSE(client.send(HttpRequest::get("ftp://127.0.0.1/")).ok());
    EXPECT_FALSE(client.send(HttpRequest::get("not an address")).ok());
}

// The request's own 200 ms limit ends the wait and gives a fixed error text.
TEST_F(HttpClientTest, AServerThatNeverAnswersEndsWithTheTimeLimit) {
    FakeHttpReply silent;
    silent.never_answer = true;
    server.reply("/silent", silent);
    HttpRequest request = HttpRequest::get(server.base_url() + "/silent");
    request.timeout = 200ms;
    Result<HttpResponse> response = client.send(request);
    EXPECT_FALSE(response.ok());
    EXPECT_EQ(response.error(), "the request timed out");
}

// A body past max_body_bytes fails the send.
TEST_F(HttpClientTest, BodiesAboveTheLimitFailAndRefusedConnectionsFail) {
    FakeHttpReply big;
    big.body = std::string(5000, 'x');
    server.reply("/big", big);
    HttpClientOptions options;
    options.max_body_bytes = 1000;
    HttpClient small(options);
    EXPECT_FALSE(small.send(HttpRequest::get(server.base_url() + "/big")).ok());

    int closed_port;
    {
        // The server is destroyed at the block's end, so its port is closed when the client
        // connects.
        FakeHttpServer gone;
        closed_port = gone.port();
    }
    EXPECT_FALSE(client.send(HttpRequest::get("http://127.0.0.1:" + std::to_string(closed_port) + "/")).ok());
}

// stage is an out parameter written on failure. A cut body and a body over the limit report body,
// while a silent server and a refused scheme report exchange. It starts as exchange, so body for
// the cut reply shows it was set.
TEST_F(HttpClientTest, AFailureSaysWhetherTheExchangeOrTheBodyFailed) {
    FakeHttpReply cut;
    cut.body = std::string(5000, 'x');
    cut.cut_short = true;
    server.reply("/cut", cut);
    FakeHttpReply silent;
    silent.never_answer = true;
    server.reply("/silent", silent);
    FakeHttpReply big;
    big.body = std::string(5000, 'x');
    server.reply("/big", big);

    HttpFailureStage stage = HttpFailureStage::exchange;
    EXPECT_FALSE(client.send(HttpRequest::get(server.base_url() + "/cut"), &stage).ok());
    EXPECT_EQ(stage, HttpFailureStage::body);

    HttpRequest hung = HttpRequest::get(server.base_url() + "/silent");
    hung.timeout = 200ms;
    EXPECT_FALSE(client.send(hung, &stage).ok());
    EXPECT_EQ(stage, HttpFailureStage::exchange);

    HttpClientOptions options;
    options.max_body_bytes = 1000;
    HttpClient small(options);
    EXPECT_FALSE(small.send(HttpRequest::get(server.base_url() + "/big"), &stage).ok());
    EXPECT_EQ(stage, HttpFailureStage::body);

    EXPECT_FALSE(client.send(HttpRequest::get("ftp://127.0.0.1/"), &stage).ok());
    EXPECT_EQ(stage, HttpFailureStage::exchange);
}

// The limit counts unpacked bytes as they arrive. A small gzip reply that unpacks to 60 MiB, and a
// plain reply sent in pieces, both fail once 4 MiB is passed. Resident memory must grow by less
// than 16 MiB, though this is not checked under AddressSanitizer. A body of exactly the limit is
// accepted.
TEST_F(HttpClientTest, TheBodyLimitCountsUnpackedBytesAsTheyArrive) {
    constexpr std::size_t kLimit = 4 * test::kMiB;
    // 60 MiB of "{}," in about 60 KB of gzip, and 5 MiB sent plainly in pieces.
    server.reply("/packed", test::gzip_reply(test::empty_objects_array(20'000'000)));
    server.reply("/plain", test::piecewise_reply(test::empty_objects_array(5 * test::kMiB / 3)));
    server.reply("/at-limit", test::gzip_reply({"", "x", kLimit, ""}));

    for (const char* target : {"/packed", "/plain"}) {
        HttpRequest request = HttpRequest::get(server.base_url() + target);
        request.max_body_bytes = kLimit;
        HttpFailureStage stage = HttpFailureStage::exchange;
        std::size_t growth = test::peak_resident_growth([&] {
            Result<HttpResponse> response = client.send(request, &stage);
            ASSERT_FALSE(response.ok()) << target;
            // 4194304 is kLimit, 4 × 1024 × 1024, and it appears in the error text.
            EXPECT_EQ(response.error(), "the response body is larger than 4194304 bytes");
        });
        EXPECT_EQ(stage, HttpFailureStage::body) << target;
        if (!test::kAddressSanitizer) {
            EXPECT_LT(growth, 16 * test::kMiB) << target;
        }
    }
    HttpRequest request = HttpRequest::get(server.base_url() + "/at-limit");
    request.max_body_bytes = kLimit;
    Result<HttpResponse> response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->body.size(), kLimit);
}

// The server's 404 body never ends. With read_error_body false, the status and reason come back
// with an empty body within a second.
TEST_F(HttpClientTest, AnErrorStatusComesBackWithoutItsBodyWhenThatIsNotWanted) {
    server.reply("/endless", test::endless_reply(404));

    HttpRequest request = HttpRequest::get(server.base_url() + "/endless");
    request.read_error_body = false;
    auto started = std::chrono::steady_clock::now();
    Result<HttpResponse> response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->reason, "Not Found");
    EXPECT_EQ(response->body, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // Wanted, the body is waited for until the time limit.
    request.read_error_body = true;
    request.timeout = 300ms;
    HttpFailureStage stage = HttpFailureStage::exchange;
    // Wanting the error body means waiting for it, so the 300 ms limit ends the send with stage
    // body_timed_out.
    response = client.send(request, &stage);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), "the request timed out");
    EXPECT_EQ(stage, HttpFailureStage::body_timed_out);

    // A good answer's body is read either way.
    FakeHttpReply good;
    good.body = "[1]";
    server.reply("/good", good);
    HttpRequest good_request = HttpRequest::get(server.base_url() + "/good");
    good_request.read_error_body = false;
    EXPECT_EQ(client.send(good_request)->body, "[1]");
}

// Turning off error bodies still follows an allowed redirect, and still hands back a refused one
// as its 302.
TEST_F(HttpClientTest, RedirectsAreFollowedWhenErrorBodiesAreNotWanted) {
    server.reply("/old", FakeHttpReply::redirect(302, "/new"));
    FakeHttpReply target;
    target.body = "here";
    server.reply("/new", target);
    server.reply("/outside", FakeHttpReply::redirect(302, "http://example.invalid/x"));

    HttpRequest request = HttpRequest::get(server.base_url() + "/old");
    request.read_error_body = false;
    request.redirects = RedirectRule::same_host;
    Result<HttpResponse> response = client.send(request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->body, "here");
    EXPECT_EQ(response->url, server.base_url() + "/new");

    HttpRequest refused = HttpRequest::get(server.base_url() + "/outside");
    refused.read_error_body = false;
    EXPECT_EQ(client.send(refused)->status, 302);
}

// Pairs the number with its standard phrase, and codes without one get a fixed placeholder.
TEST(HttpStatus, NumberAndStandardPhrase) {
    EXPECT_EQ(status_with_reason(404), "404 Not Found");
    EXPECT_EQ(status_with_reason(200), "200 OK");
    EXPECT_EQ(status_with_reason(500), "500 Internal Server Error");
    EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
    EXPECT_EQ(status_with_reason(299), "299 <unknown status code>");
}

// percent_encode_component keeps letters, digits and - . _ ~ and encodes every other byte in
// uppercase hex. parse_url lowercases scheme and host, fills in port 443 for https and strips IPv6
// brackets. is_loopback_host accepts the whole 127 range, localhost and ::1 only as whole names,
// never as prefixes.
TEST(UrlText, PercentEncodingAndAddressParts) {
    EXPECT_EQ(percent_encode_component("Name#1234"), "Name%231234");
    EXPECT_EQ(percent_encode_component("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(percent_encode_component("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(percent_encode_component("a b/?&="), "a%20b%2F%3F%26%3D");
    EXPECT_EQ(percent_encode_component(""), "");

    Result<UrlParts> parts = parse_url("HTTPS://Example.COM/api?x=1");
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "example.com");
    EXPECT_EQ(parts->port, "443");
    EXPECT_EQ(parse_url("http://[::1]:8080/")->host, "::1");

    EXPECT_TRUE(is_loopback_host("127.0.0.1"));
    EXPECT_TRUE(is_loopback_host("127.9.8.7"));
    EXPECT_TRUE(is_loopback_host("localhost"));
    EXPECT_TRUE(is_loopback_host("::1"));
    EXPECT_FALSE(is_loopback_host("127.0.0.1.example.com"));
    EXPECT_FALSE(is_loopback_host("128.0.0.1"));
    EXPECT_FALSE(is_loopback_host("localhost.example.com"));
}

}  // namespace
}  // namespace tarvo
