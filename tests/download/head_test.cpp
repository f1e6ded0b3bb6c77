#include <gtest/gtest.h>

#include <string>

#include "lumora/download/answer_head.h"
#include "lumora/download/request_head.h"

namespace lumora {
namespace {

RequestHeadInput plain(const Address& a) {
  RequestHeadInput in;
  in.address = &a;
  return in;
}

TEST(RequestHead, PlainFormLineByLine) {
  const Address a = *parse_address("http://h.example:81/dir/a.mp3");
  EXPECT_EQ(request_head(plain(a)),
            "GET /dir/a.mp3 HTTP/1.1\r\n"
            "Host: h.example:81\r\n"
            "Accept: */*\r\n"
            "Referer: http://h.example:81/dir\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n");
}

TEST(RequestHead, RangeCookieAndGivenReferer) {
  const Address a = *parse_address("http://h/a.mp3");
  RequestHeadInput in = plain(a);
  in.referer = "http://ref/";
  in.range_from = 5000000000LL;
  in.cookie = "t=1";
  const std::string head = request_head(in);
  EXPECT_NE(head.find("Referer: http://ref/\r\nUser-Agent: "), std::string::npos);
  EXPECT_NE(head.find("Windows 98)\r\nRange: bytes=5000000000-\r\nCookie: t=1\r\nPragma: "),
            std::string::npos);
}

// Credentials go as Authorization and nowhere else; a fragment goes nowhere.
TEST(RequestHead, UserInformationAndFragmentStayOutOfTheLines) {
  const Address a = *parse_address("http://user:secret@h.example:81/dir/a.mp3#part/2");
  RequestHeadInput in = plain(a);
  in.credentials = "user:secret";
  EXPECT_EQ(request_head(in),
            "GET /dir/a.mp3 HTTP/1.1\r\n"
            "Host: h.example:81\r\n"
            "Accept: */*\r\n"
            "Referer: http://h.example:81/dir\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n");
  in.via_proxy = true;
  EXPECT_EQ(request_head(in),
            "GET http://h.example:81/dir/a.mp3 HTTP/1.1\r\n"
            "Host: h.example:81\r\n"
            "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
            "Proxy-Connection: Keep-Alive\r\n\r\n");
  struct Case {
    const char* given;
    const char* sent;
  } cases[] = {
      {"http://u:p@ref.example/x#frag", "http://ref.example/x"},
      {"http://u@ref.example", "http://ref.example"},
      {"http://ref.example/a@b", "http://ref.example/a@b"},  // "@" in the path is no user
      {"not an address#x", "not an address"},
  };
  in.via_proxy = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    in.referer = c.given;
    EXPECT_NE(request_head(in).find("\r\nReferer: " + std::string(c.sent) + "\r\n"),
              std::string::npos);
  }
}

TEST(RequestHead, LongDefaultRefererIsLeftOut) {
  const Address a = *parse_address("http://h/" + std::string(1100, 'd') + "/a.mp3");
  EXPECT_EQ(request_head(plain(a)).find("Referer:"), std::string::npos);
  const Address edge = *parse_address("http://h/" + std::string(1024 - 9, 'd') + "/a.mp3");
  EXPECT_NE(request_head(plain(edge)).find("Referer:"), std::string::npos);
}

TEST(RequestHead, ProxyFormCarriesTheWholeAddressAndRange) {
  const Address a = *parse_address("http://h:8/a.mp3");
  RequestHeadInput in = plain(a);
  in.range_from = 100000;
  in.via_proxy = true;
  EXPECT_EQ(request_head(in),
            "GET http://h:8/a.mp3 HTTP/1.1\r\n"
            "Host: h:8\r\n"
            "Range: bytes=100000-\r\n"
            "Proxy-Connection: Keep-Alive\r\n\r\n");
}

// Only the secret goes; the scheme word, the other lines and their ends
// stay, also on a last line without one.
TEST(RequestHead, LoggableHeadMasksCredentials) {
  EXPECT_EQ(loggable_head("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                          "Proxy-Authorization: Basic eDp5\r\nX-Authorization: a b\r\n\r\n"),
            "GET / HTTP/1.1\r\nAuthorization: Basic ******\r\n"
            "Proxy-Authorization: Basic ******\r\nX-Authorization: a b\r\n\r\n");
  EXPECT_EQ(loggable_head("Authorization: token"), "Authorization: ******");
  EXPECT_EQ(loggable_head("Authorization: Basic x\n"), "Authorization: Basic ******\n");
}

TEST(AnswerHead, StatusAndSizeByStatus) {
  struct Case {
    const char* head;
    int status;
    std::int64_t size;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 200, 1000},
      {"HTTP/1.0 200 OK\r\nContent-length: 12\r\n\r\n", 200, 12},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n", 200, -1},  // line starts only
      {"HTTP/1.1 200 OK\r\nContent-Length: 6000000000\r\n\r\n", 200, 6000000000LL},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 200, -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", 200, -1},
      {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", 302, 0},
      {"HTTP/1.1 206 Partial\r\nContent-Length: 10\r\n\r\n", 206, -1},  // size from the range
      {"HTTP/1.1 404 Not Found\r\n\r\n", 404, -1},
      {"HTTP/1.1 2x0\r\n\r\n", 0, -1},
      {"HTTP/1.1", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const AnswerHead a = parse_answer_head(c.head);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.size, c.size);
  }
}

TEST(AnswerHead, KeptFieldsWithSecondSpellings) {
  const AnswerHead a = parse_answer_head(
      "HTTP/1.1 302 Found\r\nLocation: moved/a.mp3\r\nSet-cookie: t=1; path=/\r\n"
      "Content-type: audio/mpeg\r\nContent-disposition: attachment; filename=\"x.mp3\"\r\n"
      "Server: s\r\nAccept-Ranges: bytes\r\n\r\n");
  EXPECT_EQ(a.location, "moved/a.mp3");
  EXPECT_EQ(a.set_cookie, "t=1; path=/");
  EXPECT_EQ(a.content_type, "audio/mpeg");
  EXPECT_EQ(a.server, "s");
  EXPECT_EQ(a.accept_ranges, "bytes");
  EXPECT_EQ(disposition_file_name(a.content_disposition), "x.mp3");
  const AnswerHead r = parse_answer_head(
      "HTTP/1.1 206 Partial\r\nContent-range: bytes 5-9/10\r\nVia: p\r\n\r\n");
  EXPECT_EQ(r.content_range, "bytes 5-9/10");
  EXPECT_EQ(r.via, "p");
}

TEST(AnswerHead, FieldNamesInAnyCaseAndValuesWithoutBlanks) {
  struct Case {
    const char* head;
    std::int64_t size;
    const char* etag;
    bool chunked;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\ncontent-length: 300000\r\n\r\n", 300000, "", false},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:300000\r\nETAG:\t\"v1\" \r\n\r\n", 300000, "\"v1\"",
       false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 7\r\nEtag: \"e\"\r\n\r\n", 7, "\"e\"", false},
      {"HTTP/1.1 200 OK\r\nContent-Length : 7\r\n\r\n", -1, "", false},  // no blank before ":"
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", -1, "", true},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding:  gzip, CHUNKED \r\n\r\n", -1, "", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", -1, "", false},
      {"HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked\r\n\r\n", -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const AnswerHead a = parse_answer_head(c.head);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.etag, c.etag);
    EXPECT_EQ(a.chunked, c.chunked);
  }
  const AnswerHead r = parse_answer_head(
      "HTTP/1.1 206 Partial\r\ncontent-range:bytes 5-9/10\r\nlast-modified: Mon\r\n"
      "LOCATION: x\r\n\r\n");
  EXPECT_EQ(r.content_range, "bytes 5-9/10");
  EXPECT_EQ(r.last_modified, "Mon");
  EXPECT_EQ(r.location, "");  // kept with redirects only
}

// Two lengths that differ, or one that is no plain number, give no size
// at all: never the first one, never a part of one.
TEST(AnswerHead, LengthsThatCannotBeRead) {
  struct Case {
    const char* lengths;  // the Content-Length lines
    bool bad;
    std::int64_t size;
  } cases[] = {
      {"Content-Length: 5000\r\n", false, 5000},
      {"Content-Length: 5000\r\ncontent-length:5000 \r\n", false, 5000},
      {"Content-Length: 1666\r\nContent-Length: 5000\r\n", true, -1},
      {"Content-Length: 5000\r\nX: y\r\nCONTENT-LENGTH: 1666\r\n", true, -1},
      {"Content-Length: 5000, 5000\r\n", false, 5000},
      {"Content-Length: 5000\r\nContent-Length: 05000\r\n", false, 5000},
      {"Content-Length: 000000000000000000000005000,5000\r\n", false, 5000},
      {"Content-Length: 000\r\n", false, 0},
      {"Content-Length: 5000, 1666\r\n", true, -1},
      {"Content-Length: 5000,\r\n", true, -1},
      {"Content-Length: 5000\r\nContent-Length: 5000, x\r\n", true, -1},
      {"Content-Length: +5000\r\n", true, -1},
      {"Content-Length: -5\r\n", true, -1},
      {"Content-Length: 0x10\r\n", true, -1},
      {"Content-Length: \r\n", true, -1},
      {"Content-Length: 99999999999999999999\r\n", true, -1},
      {"", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lengths);
    for (const char* status : {"200 OK", "206 Partial Content"}) {
      const AnswerHead a =
          parse_answer_head(std::string("HTTP/1.1 ") + status + "\r\n" + c.lengths + "\r\n");
      EXPECT_EQ(a.length_bad, c.bad);
      EXPECT_EQ(a.content_length, c.size);
    }
  }
}

TEST(AnswerHead, HeadEndAndLimit) {
  EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\r\n\r\nbody"), 19u);
  EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\r\nX: y\r\n"), 0u);
  EXPECT_EQ(answer_head_end("HTTP/1.1 200 OK\n\nbody"), 17u);
  EXPECT_EQ(kMaxAnswerHead, 4097u);
}

TEST(AnswerHead, ContentRangeAndFileName) {
  const auto r = parse_content_range("bytes 4294967296-4294967395/5000000000");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 4294967296LL);
  EXPECT_EQ(r->total, 5000000000LL);
  EXPECT_FALSE(parse_content_range("bytes 9-5/10"));
  EXPECT_FALSE(parse_content_range("bytes 5-10/10"));
  EXPECT_FALSE(parse_content_range("items 1-2/3"));
  EXPECT_EQ(parse_content_range("bytes 0-9/*")->total, -1);

  EXPECT_EQ(disposition_file_name("attachment; filename=a.mp3; x=1"), "a.mp3");
  EXPECT_EQ(disposition_file_name("attachment; filename=\"../../etc/passwd\""), "passwd");
  EXPECT_EQ(disposition_file_name("attachment; filename=\"..\""), "");
  EXPECT_EQ(disposition_file_name("inline"), "");
}

}  // namespace
}  // namespace lumora
