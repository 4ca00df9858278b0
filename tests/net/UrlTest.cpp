#include <gtest/gtest.h>

#include "net/Internet.h"

namespace tvx::net {
namespace {

UrlParts Split(const std::string& url) {
  std::optional<UrlParts> parts = ParseUrl(url);
  EXPECT_TRUE(parts) << url;
  return parts.value_or(UrlParts{});
}

TEST(ParseUrl, SplitsSchemeServerPathAndPort) {
  UrlParts p = Split("HTTP://Www.Example.com/pics/a.jpg?size=2&x=y#top");
  EXPECT_EQ(p.scheme, "http");
  EXPECT_EQ(p.server, "Www.Example.com");
  EXPECT_EQ(p.path, "/pics/a.jpg?size=2&x=y");
  EXPECT_EQ(p.port, 80);

  p = Split("https://host:8443/");
  EXPECT_EQ(p.server, "host");
  EXPECT_EQ(p.port, 8443);
  EXPECT_EQ(p.path, "/");

  p = Split("ftp://user:secret@files.example.org/dir/x.gif");
  EXPECT_EQ(p.scheme, "ftp");
  EXPECT_EQ(p.server, "files.example.org");
  EXPECT_EQ(p.port, 21);
  EXPECT_EQ(p.path, "/dir/x.gif");

  EXPECT_EQ(Split("https://h").port, 443);
  EXPECT_EQ(Split("gopher://h/x").port, 0);
}

TEST(ParseUrl, FillsInTheRootPath) {
  EXPECT_EQ(Split("http://h").path, "/");
  EXPECT_EQ(Split("http://h?q=1").path, "/?q=1");
  EXPECT_EQ(Split("http://h#frag").path, "/");
  EXPECT_EQ(Split("  http://h/a b  ").path, "/a b");
}

TEST(ParseUrl, IPv6ServersLoseTheirBrackets) {
  UrlParts p = Split("http://[::1]:8080/x");
  EXPECT_EQ(p.server, "::1");
  EXPECT_EQ(p.port, 8080);
  EXPECT_EQ(Split("http://[::1]/x").port, 80);
}

TEST(ParseUrl, RefusesWhatIsNoUrl) {
  for (const char* bad : {"", "www.example.com/a.jpg", "/a/b", "http:/h/x", "://h/x", "http:///x",
                          "http://:80/x", "http://h:0/", "http://h:65536/", "http://h:8o/",
                          "http://[::1/x", "1http://h/", "ht tp://h/"}) {
    EXPECT_FALSE(ParseUrl(bad)) << bad;
  }
}

}  // namespace
}  // namespace tvx::net

namespace tvx::net {
namespace {

TEST(ParseFtpAuthority, SplitsUserPasswordHostAndPort) {
  struct Case {
    std::string text, user, password, host;
    int port;
  };
  const Case cases[] = {
      {"host", "", "", "host", 0},
      {"host:2121", "", "", "host", 2121},
      {"user:secret@host", "user", "secret", "host", 0},
      {"user:secret@host:2121", "user", "secret", "host", 2121},
      {"user@host", "user", "", "host", 0},
      {"us%40er:p%3Aw%25@host", "us@er", "p:w%", "host", 0},
      {"a:b:c@host", "a", "b:c", "host", 0},
      {"[::1]", "", "", "[::1]", 0},
      {"[::1]:2121", "", "", "[::1]", 2121},
      {"user:pw@[::1]:2121", "user", "pw", "[::1]", 2121},
      {"127.0.0.1:21", "", "", "127.0.0.1", 21},
  };
  for (const Case& c : cases) {
    FtpAuthority a = ParseFtpAuthority(c.text);
    EXPECT_EQ(a.user, c.user) << c.text;
    EXPECT_EQ(a.password, c.password) << c.text;
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
  for (const char* bad : {"", "host:99999", "host:port", "user:pw@", "host?x", "host#x", "[::1"})
    EXPECT_THROW(ParseFtpAuthority(bad), InternetError) << bad;
}

}  // namespace
}  // namespace tvx::net
