// Fault roads of the upload: recordings, pressure data, offline sessions and logs waiting in
// their registered folders while the local device-data backend fails in every way it can (on
// each upload endpoint, the network test and the log-in), once or until the fault is cleared.
// A file may leave the phone only when the backend took it, or turned it down as too large;
// once the fault is gone, a later TryUploadNow delivers everything left, each file once.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/backend/backend_fixture.h"

namespace roads {
namespace {

using Ondavi::OVBackend;
using sim::Fault;

struct Folder {
  const char* name;
  OVBackend::Endpoint endpoint;
  const char* path;  // of the endpoint on the backend
};
// In the order they are registered, which is the order of the upload run.
const Folder kFolders[] = {{"sensorsData", OVBackend::Endpoint::SENSORS, "sensors"},
                           {"PressureData", OVBackend::Endpoint::PRESSURE, "pressure"},
                           {"OfflineSessions", OVBackend::Endpoint::OFFLINE_SESSIONS, "offline"},
                           {"Logs", OVBackend::Endpoint::LOGS, "logs"}};
constexpr int kFilesPerFolder = 2;

struct UploadRoad {
  std::string endpoint;  // the path that meets the fault
  Fault fault;
  int count;  // requests hit; -1: every one until the fault is cleared
};

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::ServerError:
      return "ServerError";
    case Fault::Hang:
      return "Hang";
    case Fault::MalformedBody:
      return "MalformedBody";
    case Fault::TokenExpired:
      return "TokenExpired";
    case Fault::TooLarge:
      return "TooLarge";
    case Fault::None:
      break;
  }
  return "None";
}

std::string RoadName(const UploadRoad& r) {
  return r.endpoint + FaultName(r.fault) + (r.count < 0 ? "UntilCleared" : "Once");
}

// Every upload fault once and until cleared, each on another endpoint in turn, so that the
// faulted folder is the first of the run, the last, and those between; then the network test
// and the log-in failing until cleared.
std::vector<UploadRoad> Roads() {
  std::vector<UploadRoad> roads;
  int turn = 0;
  for (Fault f :
       {Fault::ServerError, Fault::Hang, Fault::MalformedBody, Fault::TokenExpired, Fault::TooLarge})
    for (int count : {1, -1}) roads.push_back({kFolders[turn++ % 4].path, f, count});
  for (const char* endpoint : {"networktest", "login"})
    for (Fault f : {Fault::ServerError, Fault::MalformedBody, Fault::Hang})
      roads.push_back({endpoint, f, -1});
  return roads;
}

struct File {
  const Folder* folder;
  std::string name, data;
};

class UploadRoads : public backendtest::BackendTest, public ::testing::WithParamInterface<UploadRoad> {
 protected:
  static void SetUpTestSuite() { std::printf("upload matrix: %zu roads\n", Roads().size()); }

  void SetUp() override {
    BackendTest::SetUp();
    for (const Folder& f : kFolders) {
      OVBackend::RegisterFolderForUpload(f.name, f.endpoint);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        File file{&f, std::string(f.path) + "_" + std::to_string(i),
                  "{\"folder\":\"" + std::string(f.name) + "\",\"n\":" + std::to_string(i) + "}\n"};
        WriteDat(f.name, file.name, file.data);
        files.push_back(file);
      }
    }
  }

  int Uploads(const File& f) const { return UploadsWithData(f.folder->path, f.data); }
  // Turned down as too large: only under that fault, once sent and never taken.
  bool Refused(const File& f) const {
    const UploadRoad& r = GetParam();
    return r.fault == Fault::TooLarge && r.endpoint == f.folder->path &&
           PostsWithData(r.endpoint, f.data) > 0 && Uploads(f) == 0;
  }
  // No file has left the phone unless the backend took it or turned it down.
  void ExpectNothingLost(const char* when) {
    for (const File& f : files) {
      const bool gone = !DatExists(f.folder->name, f.name);
      EXPECT_TRUE(!gone || Uploads(f) > 0 || Refused(f))
          << when << ": " << f.folder->name << "/" << f.name << " lost";
    }
  }
  int FilesLeft() const {
    int n = 0;
    for (const File& f : files) n += DatExists(f.folder->name, f.name);
    return n;
  }
  // Frames until the client reached an outcome: a run ended, the network test or the log-in
  // failed, or a request is held. A held request is given up in virtual time, and the road
  // goes on while every give-up meets a new held request (held ones are let go at the end).
  void DriveThroughTheFault() {
    const char* outcomes[] = {"Upload task finished.", "Upload task failed.", "Network not available.",
                              "Login failed."};
    auto seen = [&] {
      int n = 0;
      for (const char* m : outcomes) n += log_.Count(m);
      return n;
    };
    int outcome = seen(), held = server_->HeldTotal();
    auto progressed = [&] { return seen() > outcome || server_->HeldTotal() > held; };
    ASSERT_TRUE(RunUntil(progressed)) << "no outcome";
    for (int round = 0; round < 3 && server_->HeldTotal() > held; ++round) {
      outcome = seen();
      held = server_->HeldTotal();
      clock_->Advance(std::chrono::seconds(21));  // past the request, log-in and network test limits
      ASSERT_TRUE(RunUntil(progressed)) << "a held request was never given up";
    }
    RunFrames(10);
  }

  std::vector<File> files;
};

TEST_P(UploadRoads, AFileLeavesOnlyForTheBackendAndTheRestGoesLater) {
  const UploadRoad& road = GetParam();
  server_->SetFault(road.endpoint, road.fault, road.count);
  MakeBackend();
  DriveThroughTheFault();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(server_->Requests(road.endpoint).empty()) << "the fault was never met";
  ExpectNothingLost("under the fault");

  // The fault's last effect first: a request still held is answered 503 and ends its run.
  server_->ClearFaults();
  server_->ReleaseHung();
  ASSERT_TRUE(RunUntil([&] { return server_->HeldNow() == 0 && platform::TaskDistributor::Running() == 0; }));
  RunFrames(3);
  backend_->TryUploadNow();
  EXPECT_TRUE(RunUntil([&] { return FilesLeft() == 0 && platform::TaskDistributor::Running() == 0; }))
      << FilesLeft() << " files left";
  ExpectNothingLost("after the fault");
  int refused = 0;
  for (const File& f : files) {
    if (Refused(f))
      ++refused;
    else
      EXPECT_EQ(Uploads(f), 1) << f.name << " delivered once";
  }
  const int expected = road.fault != Fault::TooLarge ? 0 : road.count < 0 ? kFilesPerFolder : road.count;
  EXPECT_EQ(refused, expected) << "files turned down as too large";
}

INSTANTIATE_TEST_SUITE_P(Matrix, UploadRoads, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<UploadRoad>& info) {
                           return RoadName(info.param);
                         });

}  // namespace
}  // namespace roads
