#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "files/LocalPath.h"
#include "files/PartialDownload.h"
#include "net/Internet.h"
#include "store/Lists.h"
#include "store/Text.h"
#include "support/Files.h"
#include "support/FtpServer.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "workers/FileWorkers.h"

namespace tvx {
namespace {

using test::BinaryBody;
using test::ReadFile;

namespace fs = std::filesystem;
using test::HttpResponse;
using test::WaitFor;

// Each test works in a folder of its own with fresh lists and a recording UI.
class FileWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(dir_.Path());
    net::ClientLimits::stallTimeoutMs =
        20000;  // generous: sanitizer builds on a busy machine are slow
  }
  void TearDown() override {
    fx_.reset();
    net::ClientLimits::stallTimeoutMs = 60000;
    DiskLimits::fakeFreeBytes = UINT64_MAX;
    fs::current_path(old_);
  }
  // Adds a requested file and starts its worker as the Download command does.
  void Start(const std::string& url) {
    const ItemId id = test::E().lists.requestedFiles.AddUrl(url);
    test::Shown().FollowItem({kListRequestedFiles, id});
    ASSERT_NE(StartFileWorker(test::E(), id, *test::E().lists.requestedFiles.CopyOf(id)), nullptr);
  }
  test::RecordingReporter& Ui() { return fx_->reporter; }

  test::TempDir dir_{"tvx-worker"};
  fs::path old_;
  std::unique_ptr<test::EngineFixture> fx_ = std::make_unique<test::EngineFixture>();
  test::TestHttpServer http_;
};

TEST_F(FileWorker, HttpSavesBytesExactlyAndMovesTheRecord) {
  std::string body = BinaryBody(100000);
  http_.Serve("/pics/photo.jpg", HttpResponse::Ok(body));
  Start(http_.Url("/pics/photo.jpg"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(ReadFile("Pictures/photo.jpg"), body);
  EXPECT_EQ(test::E().lists.requestedFiles.GetCount(), 0);
  ASSERT_EQ(test::E().lists.downloadedFiles.GetCount(), 1);
  EXPECT_STREQ(test::E().lists.downloadedFiles.GetAt(0)->status, "Success");
  // Row 0 of the shown requested files was current: its texts.
  EXPECT_TRUE(Ui().Has("delete row 0"));
  EXPECT_EQ(Ui().Text(StatusField::LastAction), "Download ended");
  EXPECT_EQ(Ui().Text(StatusField::Status), "Success");
  EXPECT_TRUE(Ui().Has("busy start"));
  EXPECT_TRUE(Ui().Has("busy stop"));
  EXPECT_EQ(test::E().workers.Registry(WorkerKind::File).Count(), 0);
  auto requests = http_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "Tavrinox");
}

TEST_F(FileWorker, ProgressTextUsesTwoDecimals) {
  // 1536 bytes, then the server stalls: the record then reads 1.50k.
  HttpResponse r = HttpResponse::Ok(std::string(4096, 'a'));
  r.stallAfterBytes = 1536;
  http_.Serve("/a.gif", r);
  Start(http_.Url("/a.gif"));
  EXPECT_TRUE(WaitFor([] {
    auto rec = test::E().lists.requestedFiles.CopyAt(0);
    return rec && std::string(rec->status) == "Downloading...1.50k read";
  }));
  test::RequestStop(WorkerKind::File);
  http_.Stop();
  ASSERT_TRUE(test::WaitForWorkers());
}

TEST_F(FileWorker, ShownListDecidesWhichRowsAreWritten) {
  http_.Serve("/a.png", HttpResponse::Ok("png-bytes"));
  test::Shown().Show(kListDownloadedFiles);
  Start(http_.Url("/a.png"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_TRUE(Ui().Has("insert row: " + http_.Url("/a.png")));
  EXPECT_TRUE(Ui().Has("row 0 status: Success"));
  EXPECT_TRUE(Ui().CallsStartingWith("delete row").empty());
  EXPECT_EQ(Ui().Text(StatusField::Status), "") << "status view only for the shown list";
}

TEST_F(FileWorker, NotAPictureIsDroppedWithItsMessage) {
  Start(http_.Url("/folder/"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_TRUE(
      Ui().Has("message: The file you are trying to download \nis not a picture file!\nPlease "
               "check your URL!"));
  EXPECT_EQ(test::E().lists.requestedFiles.GetCount(), 0);
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 0);
  EXPECT_EQ(Ui().Text(StatusField::LastAction), "Download canceled");
  EXPECT_EQ(Ui().Text(StatusField::Status), "Invalid picture file");
  EXPECT_EQ(http_.Requests().size(), 0u) << "nothing is fetched";
}

TEST_F(FileWorker, NamesLeadingOutOfPicturesAreRefusedUnfetched) {
  fs::create_directories("a/b/c");
  fs::current_path("a/b/c");
  http_.Serve("/x.jpg", HttpResponse::Ok("body"));
  const std::string name = "..\\..\\..\\x.jpg";
  Start(http_.Url("/" + name));
  ASSERT_TRUE(test::WaitForWorkers());
  ASSERT_EQ(test::E().lists.requestedFiles.GetCount(), 1);
  const std::string refused = "Pictures\\" + name + " has illegal chars";
  EXPECT_EQ(std::string(test::E().lists.requestedFiles.GetAt(0)->status), refused);
  EXPECT_TRUE(Ui().Has("row 0 status: " + refused));
  EXPECT_EQ(http_.Requests().size(), 0u);
  fs::current_path(dir_.Path());
  for (const auto& entry : fs::recursive_directory_iterator(dir_.Path()))
    EXPECT_TRUE(entry.is_directory()) << "written: " << entry.path();
}

TEST_F(FileWorker, PictureTestIgnoresCaseAndLooksAnywhere) {
  http_.Serve("/a.JPG", HttpResponse::Ok("1"));
  http_.Serve("/b.jpg.txt", HttpResponse::Ok("2"));
  Start(http_.Url("/a.JPG"));
  Start(http_.Url("/b.jpg.txt"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 2);
  EXPECT_EQ(ReadFile("Pictures/b.jpg.txt"), "2");
}

TEST_F(FileWorker, HttpErrorStatusIsAFailureAndSavesNothing) {
  http_.Serve("/missing.gif", HttpResponse::Status(404, "<html>not here</html>"));
  Start(http_.Url("/missing.gif"));
  ASSERT_TRUE(test::WaitForWorkers());
  ASSERT_EQ(test::E().lists.requestedFiles.GetCount(), 1);
  std::string status = test::E().lists.requestedFiles.GetAt(0)->status;
  EXPECT_NE(status.find("404"), std::string::npos) << status;
  EXPECT_TRUE(Ui().Has("row 0 status: " + status));
  EXPECT_EQ(Ui().Text(StatusField::Status), status);
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 0);
  EXPECT_FALSE(fs::exists("Pictures/missing.gif"));
  EXPECT_EQ(test::E().workers.Registry(WorkerKind::File).Count(), 0);
}

// 429 and 503 are asked again once the server's wait is over (Retry-After
// in seconds, else the default); a server that never stops asking ends the
// download with its answer.
TEST_F(FileWorker, SlowDownAnswersAreWaitedForAndAskedAgain) {
  test::E().limits.slowDownDefault = std::chrono::milliseconds(300);
  std::atomic<int> asked{0};
  const std::string body = BinaryBody(5000);
  http_.SetHandler([&](const test::HttpRequest& r) {
    const int n = ++asked;
    if (r.path == "/busy.jpg" || n == 1) {
      HttpResponse slow = HttpResponse::Status(429);
      if (n == 1) slow.headers.push_back({"Retry-After", "1"});
      return slow;
    }
    return n == 2 ? HttpResponse::Status(503) : HttpResponse::Ok(body);
  });
  Start(http_.Url("/photo.jpg"));
  ASSERT_TRUE(test::WaitForWorkers(std::chrono::seconds(60)));
  EXPECT_EQ(ReadFile("Pictures/photo.jpg"), body);
  const auto requests = http_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_GE(requests[1].at - requests[0].at, std::chrono::seconds(1));
  EXPECT_GE(requests[2].at - requests[1].at, std::chrono::milliseconds(300));
  EXPECT_TRUE(Ui().Has("row 0 status: Waiting 1 s: 127.0.0.1 asked to slow down"));
  EXPECT_TRUE(Ui().Has("Status: Waiting 1 s: 127.0.0.1 asked to slow down"));

  test::E().limits.slowDownDefault = std::chrono::milliseconds(10);
  Start(http_.Url("/busy.jpg"));
  ASSERT_TRUE(test::WaitForWorkers(std::chrono::seconds(60)));
  EXPECT_EQ(http_.RequestCount("/busy.jpg"), 10u);
  ASSERT_EQ(test::E().lists.requestedFiles.GetCount(), 1);
  EXPECT_NE(std::string(test::E().lists.requestedFiles.GetAt(0)->status).find("429"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("Pictures/busy.jpg"));
}

TEST_F(FileWorker, EmptyBodyMakesAnEmptyFileAndSucceeds) {
  http_.Serve("/empty.bmp", HttpResponse::Ok(""));
  Start(http_.Url("/empty.bmp"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_TRUE(fs::exists("Pictures/empty.bmp"));
  EXPECT_EQ(fs::file_size("Pictures/empty.bmp"), 0u);
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 1);
}

TEST_F(FileWorker, BrokenTransfersLeaveTheRecordRequestedWithTheErrorText) {
  HttpResponse reset = HttpResponse::Ok(std::string(50000, 'r'));
  reset.closeAfterBytes = 10000;
  reset.resetOnClose = true;
  http_.Serve("/reset.gif", reset);
  HttpResponse shortBody = HttpResponse::Ok(std::string(1000, 's'));
  shortBody.contentLength = 5000;
  http_.Serve("/short.gif", shortBody);
  Start(http_.Url("/reset.gif"));
  Start(http_.Url("/short.gif"));
  Start("http://127.0.0.1:1/refused.gif");
  ASSERT_TRUE(test::WaitForWorkers());
  ASSERT_EQ(test::E().lists.requestedFiles.GetCount(), 3);
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 0);
  for (int i = 0; i < 3; ++i) {
    std::string status = test::E().lists.requestedFiles.GetAt(i)->status;
    EXPECT_FALSE(status.empty());
    EXPECT_NE(status, "Ready for download") << i;
    EXPECT_EQ(status.find("Success"), std::string::npos);
    EXPECT_LE(status.size(), 199u);
    EXPECT_TRUE(status.back() != '\n' && status.back() != '\r');
  }
}

// Stop pauses the worker while it waits in a read; what arrives meanwhile
// must not put a progress text over "Stopped" and "Download Stopped".
// Download resumes it: the same transfer goes on, with its texts.
TEST_F(FileWorker, PausedWorkerWritesNoProgressUntilResumed) {
  std::string body = BinaryBody(40000);
  HttpResponse drip = HttpResponse::Ok(body);
  drip.dripBytes = 1000;
  drip.dripIntervalMs = 25;
  http_.Serve("/slow.png", drip);
  Start(http_.Url("/slow.png"));
  auto status = [] {
    auto record = test::E().lists.requestedFiles.CopyAt(0);
    return record ? std::string(record->status) : std::string("(moved)");
  };
  ASSERT_TRUE(WaitFor([&] { return status().rfind("Downloading...", 0) == 0; }));
  fx_->OnUi([&] {  // as the Stop command does it
    test::PauseWorker(WorkerKind::File);
    test::E().lists.requestedFiles.Update(0, [](FileRecord& r) { SetText(r.status, "Stopped"); });
    Ui().SetStatusText(StatusField::Status, "Download Stopped");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the drip goes on meanwhile
  EXPECT_EQ(status(), "Stopped");
  EXPECT_EQ(Ui().Text(StatusField::Status), "Download Stopped");
  std::size_t callsAtResume = Ui().Calls().size();
  fx_->OnUi([&] { test::ResumeWorker(WorkerKind::File); });
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(ReadFile("Pictures/slow.png"), body);
  EXPECT_EQ(http_.RequestCount("/slow.png"), 1u) << "the file is not fetched again";
  std::vector<std::string> after = Ui().Calls();
  after.erase(after.begin(), after.begin() + static_cast<long>(callsAtResume));
  EXPECT_NE(
      std::find_if(after.begin(), after.end(),
                   [](const std::string& c) { return c.rfind("Status: Downloading...", 0) == 0; }),
      after.end())
      << "progress is shown again after the resume";
}

// A stopped download keeps its partial file and note for Download to go on
// from, when the server named the file's version; without one there is
// nothing to go on from, and nothing is kept.
TEST_F(FileWorker, AStopRequestEndsTheWorkerWithStopped) {
  for (const bool tagged : {true, false}) {
    SCOPED_TRACE(tagged ? "tagged" : "plain");
    const std::string name = tagged ? "stop-tagged.gif" : "stop-plain.gif";
    HttpResponse drip = HttpResponse::Ok(std::string(100000, 'd'));
    drip.dripBytes = 500;
    drip.dripIntervalMs = 20;
    if (tagged) drip.headers = {{"ETag", "\"s1\""}};
    http_.Serve("/" + name, drip);
    Start(http_.Url("/" + name));
    ASSERT_TRUE(WaitFor([] {
      auto rec = test::E().lists.requestedFiles.CopyAt(0);
      return rec && std::string(rec->status).rfind("Downloading...", 0) == 0;
    }));
    test::RequestStop(WorkerKind::File);
    ASSERT_TRUE(test::WaitForWorkers());
    EXPECT_STREQ(test::E().lists.requestedFiles.GetAt(0)->status, "Stopped");
    EXPECT_TRUE(Ui().Has("row 0 status: Stopped"));
    EXPECT_EQ(test::E().workers.Registry(WorkerKind::File).Count(), 0);
    EXPECT_EQ(fs::exists("Pictures/" + name + ".part"), tagged);
    EXPECT_EQ(fs::exists("Pictures/" + name + ".part.resume"), tagged);
    test::ResetLists();
    Ui().Clear();
  }
}

TEST_F(FileWorker, ManyStartsEachGetTheirOwnRecord) {
  constexpr int kFiles = 20;
  for (int i = 0; i < kFiles; ++i)
    http_.Serve("/f" + std::to_string(i) + ".gif", HttpResponse::Ok(BinaryBody(3000 + i * 100)));
  for (int i = 0; i < kFiles; ++i) Start(http_.Url("/f" + std::to_string(i) + ".gif"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(test::E().lists.requestedFiles.GetCount(), 0);
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), kFiles);
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(ReadFile("Pictures/f" + std::to_string(i) + ".gif"), BinaryBody(3000 + i * 100));
  EXPECT_EQ(test::E().workers.Registry(WorkerKind::File).Count(), 0);
}

TEST_F(FileWorker, RecordDeletedWhileRunningIsLeftAlone) {
  HttpResponse drip = HttpResponse::Ok(std::string(6000, 'z'));
  drip.dripBytes = 1000;
  drip.dripIntervalMs = 30;
  http_.Serve("/gone.gif", drip);
  Start(http_.Url("/gone.gif"));
  test::E().lists.requestedFiles.AddUrl("http://other/keep.gif");
  ASSERT_TRUE(http_.WaitForRequests(1, std::chrono::seconds(5)));
  fx_->OnUi([] {
    test::E().lists.requestedFiles.RemoveAt(
        test::E().lists.requestedFiles.Find(test::E().lists.requestedFiles.GetAt(0)->url));
  });
  ASSERT_TRUE(test::WaitForWorkers());
  ASSERT_EQ(test::E().lists.requestedFiles.GetCount(), 1);
  EXPECT_STREQ(test::E().lists.requestedFiles.GetAt(0)->status, "Ready for download");
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 0);
  EXPECT_TRUE(Ui().CallsStartingWith("delete row").empty());
  EXPECT_EQ(test::E().workers.Registry(WorkerKind::File).Count(), 0);
}

TEST(FtpUrl, SplitsHostFolderAndName) {
  auto p = SplitFtpUrl("ftp://host/a/b/c.gif");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "host");
  EXPECT_EQ(p->directory, "a/b");
  EXPECT_EQ(p->fileName, "c.gif");
  p = SplitFtpUrl("ftp://host:2121/c.gif");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "host:2121");
  EXPECT_EQ(p->directory, "");
  EXPECT_FALSE(SplitFtpUrl("ftp://host"));
  EXPECT_FALSE(SplitFtpUrl("ftp:host/x.gif"));
  EXPECT_FALSE(SplitFtpUrl("a/b//c")) << "the host cannot end before it starts";
  EXPECT_TRUE(IsFtpUrl("see ftp://x/y"));
  EXPECT_FALSE(IsFtpUrl("FTP://x/y.gif")) << "the test is case-sensitive";
}

class FtpWorker : public FileWorker {
 protected:
  test::TempDir root_{"tvx-ftp-root"};
};

TEST_F(FtpWorker, BinaryFileIsSavedByteForByte) {
  std::string body = BinaryBody(70000);
  root_.Write("dir/sub/img.tif", body);
  root_.Write("top.gif", "top");
  test::FtpServer ftp(root_.Path());
  Start(ftp.Url("/dir/sub/img.tif"));
  Start(ftp.Url("/top.gif"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(ReadFile("Pictures/img.tif"), body);
  EXPECT_EQ(ReadFile("Pictures/top.gif"), "top");
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 2);
  EXPECT_TRUE(Ui().Has("row 1 status: Downloading in progress...") ||
              Ui().Has("row 0 status: Downloading in progress..."));
}

TEST_F(FtpWorker, MissingFileOrFolderShowsErrorFindingFile) {
  root_.Write("a.gif", "a");
  test::FtpServer ftp(root_.Path());
  Start(ftp.Url("/nothere.gif"));
  Start(ftp.Url("/nodir/a.gif"));
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(Ui().CallsStartingWith("message: Error finding file").size(), 2u);
  EXPECT_EQ(test::E().lists.requestedFiles.GetCount(), 2);
  EXPECT_STREQ(test::E().lists.requestedFiles.GetAt(0)->status, "Ready for download");
}

TEST_F(FtpWorker, BadUrlsAndRefusedLogin) {
  Start("ftp://hostonly");
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_TRUE(Ui().Has("message: Error parsing url"));
  root_.Write("a.gif", "a");
  test::FtpServer ftp(root_.Path(), {.refuseLogin = true});
  test::Shown().Show(kListSearchResults);  // the FTP failure text reaches Status whatever is shown
  Start(ftp.Url("/a.gif"));
  ASSERT_TRUE(test::WaitForWorkers());
  std::string status = test::E().lists.requestedFiles.GetAt(1)->status;
  EXPECT_NE(status, "Ready for download");
  EXPECT_EQ(Ui().Text(StatusField::Status), status);
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 0);
}

TEST_F(FtpWorker, NamesLeadingOutOfPicturesAreRefusedUnfetched) {
  const std::string name = "..\\..\\x.jpg";  // backslashes are plain characters here
  root_.Write(name, "body");
  test::FtpServer ftp(root_.Path());
  {
    net::Session session;
    EXPECT_TRUE(session.ConnectFtp(ftp.Host(), ftp.Port())->FindFile(name))
        << "the server offers the file";
  }
  fs::create_directories("a/b/c");
  fs::current_path("a/b/c");
  Start(ftp.Url("/" + name));
  ASSERT_TRUE(test::WaitForWorkers());
  const std::string refused = "Pictures\\" + name + " has illegal chars";
  EXPECT_STREQ(test::E().lists.requestedFiles.GetAt(0)->status, refused.c_str());
  EXPECT_EQ(Ui().Text(StatusField::Status), refused);
  fs::current_path(dir_.Path());
  for (const auto& entry : fs::recursive_directory_iterator(dir_.Path()))
    EXPECT_TRUE(entry.is_directory()) << "written: " << entry.path();
}

TEST_F(FtpWorker, CredentialsInTheUrlAreUsedForTheLogin) {
  root_.Write("mine.gif", "members only");
  test::FtpServer ftp(root_.Path(), {.user = "pic", .password = "p@ss:w"});
  Start("ftp://pic:p%40ss%3Aw@127.0.0.1:" + std::to_string(ftp.Port()) + "/mine.gif");
  ASSERT_TRUE(test::WaitForWorkers());
  EXPECT_EQ(ReadFile("Pictures/mine.gif"), "members only");
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 1);
}

// A download that does not end whole stays requested with its cause, and
// leaves only what a later start can go on from: a cut line leaves the
// partial file and its note when the server named the file's version, and
// nothing when it did not. A body without end stops at the free-space floor,
// whichever worker reads it; that, and a file that comes shorter or longer
// than its told size (FTP SIZE, the range of a resumed HTTP answer), leave
// nothing at all.
TEST_F(FtpWorker, UnfinishedFilesStayRequestedAndLeaveOnlyWhatCanBeResumed) {
  HttpResponse endless = HttpResponse::Ok("");
  endless.endless = true;
  http_.Serve("/endless.jpg", endless);
  HttpResponse cut = HttpResponse::Ok(BinaryBody(50000));
  cut.closeAfterBytes = 10000;
  http_.Serve("/cut-plain.jpg", cut);
  cut.headers = {{"ETag", "\"c1\""}};
  http_.Serve("/cut-tagged.jpg", cut);
  // A piece left by an earlier start, and an answer for the rest that falls
  // short of the range it names.
  HttpResponse shortRange = HttpResponse::Ok(BinaryBody(500));
  shortRange.status = 206;
  shortRange.headers = {{"ETag", "\"v1\""}, {"Content-Range", "bytes 1000-4999/5000"}};
  http_.Serve("/range.jpg", shortRange);
  fs::create_directories("Pictures");
  std::ofstream("Pictures/range.jpg.part", std::ios::binary) << BinaryBody(1000);
  ASSERT_TRUE(PartialDownload(LocalPath::ForSingleFile(http_.Url("/range.jpg")))
                  .WriteNote({http_.Url("/range.jpg"), "\"v1\""}));
  root_.Write("endless-a.jpg", "never told");
  root_.Write("partial-a.jpg", BinaryBody(20000));
  root_.Write("oversize-a.jpg", BinaryBody(5000));
  root_.Write("cut-a.jpg", BinaryBody(20000));
  test::FtpServer ftp(root_.Path());
  DiskLimits::fakeFreeBytes = DiskLimits::freeSpaceFloorBytes.load() + 3 * 1024 * 1024;
  struct Case {
    std::string url, status;
    bool resumable;  // the partial file and its note stay
  };
  const std::string cutShort = "transfer closed with 40000 bytes remaining to read";
  const Case cases[] = {
      {http_.Url("/cut-tagged.jpg"), cutShort, true},
      {http_.Url("/cut-plain.jpg"), cutShort, false},
      {ftp.Url("/cut-a.jpg"), "server did not report OK, got 426", true},
      {http_.Url("/endless.jpg"), DiskFloorText(), false},
      {ftp.Url("/endless-a.jpg"), DiskFloorText(), false},
      {ftp.Url("/partial-a.jpg"),
       "The server sent 10000 bytes of a file it announced as 20000 bytes", false},
      {ftp.Url("/oversize-a.jpg"), "The server sent 5000 bytes of a file it announced as 100 bytes",
       false},
      {http_.Url("/range.jpg"), "The server sent 1500 bytes of a file it announced as 5000 bytes",
       false},
  };
  for (const Case& c : cases) {  // one at a time, so each is the current row 0
    SCOPED_TRACE(c.url);
    Ui().SetStatusText(StatusField::Status, "No errors");
    Start(c.url);
    ASSERT_TRUE(test::WaitForWorkers());
    int index = test::E().lists.requestedFiles.Find(c.url);
    ASSERT_GE(index, 0);
    EXPECT_EQ(std::string(test::E().lists.requestedFiles.GetAt(index)->status), c.status);
    EXPECT_EQ(Ui().Text(StatusField::Status), c.status);
    const std::string file = "Pictures/" + std::string(LastSegment(c.url));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fs::exists(file + ".part"), c.resumable);
    EXPECT_EQ(fs::exists(file + ".part.resume"), c.resumable);
  }
  EXPECT_EQ(test::E().lists.downloadedFiles.GetCount(), 0);
}

}  // namespace
}  // namespace tvx

namespace tvx {
namespace {

TEST(KilobytesText, PrintsWhatPrintfPrintsForTheSingleValue) {
  auto printf2 = [](std::uint32_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.02f",
                  static_cast<double>(static_cast<float>(bytes) / 1024.0f));
    return std::string(text);
  };
  EXPECT_EQ(KilobytesText(1536), "1.50");
  EXPECT_EQ(KilobytesText(0), "0.00");
  std::uint32_t v = 1;
  for (std::uint32_t b = 0; b < 300000; ++b) ASSERT_EQ(KilobytesText(b), printf2(b)) << b;
  for (int i = 0; i < 200000; ++i) {  // large counts, where the float rounds
    v = v * 1664525u + 1013904223u;
    ASSERT_EQ(KilobytesText(v), printf2(v)) << v;
  }
  EXPECT_EQ(KilobytesText(0xFFFFFFFFu), printf2(0xFFFFFFFFu));
}

}  // namespace
}  // namespace tvx

namespace tvx {
namespace {

TEST_F(FileWorker, RedirectLoopFailsWithTheClientsText) {
  http_.Serve("/loop.gif", HttpResponse::Redirect(http_.Url("/loop2.gif")));
  http_.Serve("/loop2.gif", HttpResponse::Redirect(http_.Url("/loop.gif")));
  Start(http_.Url("/loop.gif"));
  ASSERT_TRUE(test::WaitForWorkers());
  ASSERT_EQ(test::E().lists.requestedFiles.GetCount(), 1);
  std::string status = test::E().lists.requestedFiles.GetAt(0)->status;
  EXPECT_NE(status.find("redirect"), std::string::npos) << status;
  EXPECT_FALSE(fs::exists("Pictures/loop.gif"));
  EXPECT_LE(http_.Requests().size(), 12u);
}

}  // namespace
}  // namespace tvx
