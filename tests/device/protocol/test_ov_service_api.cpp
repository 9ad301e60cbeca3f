// The API service over the virtual central and a virtual brush: transport faults, the motor
// modes in single precision, parameters, effects, modes and the pre-ready steps.

#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "api_road_env.h"
#include "device/protocol/ov_memory_image_builder.h"

namespace apiroad {
namespace {

using Err = Ondavi::APInterface::APIErr;
using Ondavi::MotorMode;
using sim::ApiFault;
using Write = sim::ApiResponder::ParameterWrite;

// ---- transport ----

TEST_F(ApiRoad, UuidsFollowThePlatform) {
  Connect(DeviceModel::OrbitPro);  // "OVAV3100"
  EXPECT_EQ(api->ServiceUUID(), "54022806-0200-afb1-e511-542660cd3e69");
  EXPECT_EQ(api->ReadUUID(), "5402e629-0200-afb1-e511-542660cd3e69");
  // Commands and answers share one characteristic, so the write UUID has to equal the read UUID.
  EXPECT_EQ(api->writeUUID, api->ReadUUID());
  // With the flag false both helpers build on the standard Bluetooth base UUID, and the
  // characteristic is that base with nothing filled in. The instance above yields the other,
  // unrelated pair.
  EXPECT_EQ(OVServiceAPI::ServiceUUIDFor(false), "00002806-0000-1000-8000-00805f9b34fb");
  EXPECT_EQ(OVServiceAPI::CharacteristicUUIDFor(false), "00000000-0000-1000-8000-00805f9b34fb");
}

TEST_F(ApiRoad, ParameterReadTakesTheAnswerOfItsCommand) {
  Connect(DeviceModel::Pulsar);
  responder->SetParameter(46, 93);
  // Starts at the opposite of the expected result, so a call that forgot to set it would fail the
  // check below.
  Err err = Err::IsNotOk;
  int value = OnWorker([&] { return api->ReadParameter(46, err).Value(); });
  EXPECT_EQ(err, Err::Ok);
  EXPECT_EQ(value, 93);
  EXPECT_EQ(api->GetParameterValue(46), 93);
  // The request is the opcode 0x10 followed by the parameter index. Exactly one is recorded, so
  // the first answer was accepted without a retry.
  EXPECT_EQ(responder->Commands(), (std::vector<sim::Bytes>{{0x10, 46}}));
  EXPECT_FALSE(api->isBusy());
}

// Each fault hits both attempts of a parameter read: the read fails with its message, the
// cache keeps its value and the service is idle afterwards.
TEST_F(ApiRoad, FaultyAnswersFailTheReadAndLeaveTheServiceIdle) {
  // A fault is given as kind, opcode, matching commands to let through first, and how many to hit
  // after that. The 2 used below therefore covers the first attempt and its retry, and -1 in other
  // tests means without end.
  struct Case {
    ApiFault fault;
    const char* message;  // logged once per attempt ("" when none)
  } cases[] = {
      {ApiFault::NoAnswer, "Timeout on characteristic read."},
      {ApiFault::NoConfirmation, "Timeout on characteristic write."},
      {ApiFault::WrongEcho, ""},
      {ApiFault::ShortAnswer, ""},
  };
  // One connection serves all the cases, so a service left busy by one fault would also spoil the
  // case after it.
  Connect(DeviceModel::Pulsar);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // The counts below are per case, so messages of the previous fault have to go first.
    logs.Clear();
    responder->ClearFaults();
    responder->InjectFault({c.fault, 0x10, 0, 2});
    auto began = clock->Now();
    Err err = Err::Ok;
    // ReadParameter returns the cached value even when the read fails. Nothing has been read for
    // 23 yet, so that is 0 and not the 120 the brush holds, which shows that no faulty answer
    // reached the cache.
    int cached = OnWorker([&] { return api->ReadParameter(23, err).Value(); });
    EXPECT_EQ(err, Err::IsNotOk);
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(logs.Count("Retrying parameter read."), 1);
    EXPECT_EQ(logs.Count("Reading parameter failed."), 1);
    // A wrong echo or a short answer does arrive, so no time-out message is expected for those
    // two; the empty string skips the check.
    if (*c.message) {
      EXPECT_EQ(logs.Count(c.message), 2);
    }
    // Two attempts of at most 3 s each.
    EXPECT_LE(clock->Now() - began, std::chrono::milliseconds(6500));
    EXPECT_FALSE(api->isBusy());
  }
  // The brush answers again.
  responder->ClearFaults();
  Err err = Err::IsNotOk;
  EXPECT_EQ(OnWorker([&] { return api->ReadParameter(23, err).Value(); }), 120);
  EXPECT_EQ(err, Err::Ok);
}

// A good answer first proves the decoding, then a cut one must give an empty optional. The second
// call does not fall back on the data of the first.
TEST_F(ApiRoad, ShortCalibrationAnswerGivesNoData) {
  Connect(DeviceModel::Orbit);
  responder->SetCalibration({41, 96, 150, 140});
  auto good = OnWorker([&] { return api->GetCalibrationData(true); });
  ASSERT_TRUE(good.has_value());
  // The first and the last of the four values are checked, which pins both ends of the field
  // order.
  EXPECT_EQ(good->UnloadedCurrent, 41);
  EXPECT_EQ(good->LoadedVoltage, 140);

  responder->InjectFault({ApiFault::ShortAnswer, 0x15});
  EXPECT_FALSE(OnWorker([&] { return api->GetCalibrationData(true); }).has_value());
  EXPECT_EQ(logs.Count("Calibration data is null."), 1);
}

// An answer that comes after its read gave up is never taken for a later command: the next
// write clears the slot, and an answer that lands inside another exchange does not echo it.
// Whether the stopped read task of the first exchange swallows the late answer before it
// leaves is a matter of thread timing; either way the second read never reports 23's value.
TEST_F(ApiRoad, LateAnswerNeverPassesForAnotherCommand) {
  Connect(DeviceModel::Pulsar);
  responder->SetParameter(46, 93);
  // The first read gives up at 3000 ms and its answer is due at 3200 ms. The second read starts at
  // about 3000 ms and its own answer is held back 1000 ms, to about 4000 ms, so the answer for 23
  // arrives in the middle of the exchange for 46.
  responder->InjectFault({ApiFault::LateAnswer, 0x10, 0, 1, std::chrono::milliseconds(3200)});
  responder->InjectFault({ApiFault::LateAnswer, 0x10, 1, 1, std::chrono::milliseconds(1000)});
  int v23 = 0, v46 = 0;
  Err e23 = Err::Ok, e46 = Err::Ok;
  OnWorker([&] {
    // Goes below the service's ReadParameter, whose automatic retry would send further 0x10
    // commands and shift which command each fault hits.
    auto& raw = api->ondaviAPI();
    e23 = raw.ReadParameter(23, v23);  // times out; its answer comes 200 ms later
    e46 = raw.ReadParameter(46, v46);  // its own answer is late too: sees 23 first, not its echo
  });
  EXPECT_EQ(e23, Err::IsNotOk);
  // Both outcomes are legal, but neither may deliver the value of 23: success must bring 93, and a
  // failure must leave the output at its initial 0.
  if (e46 == Err::Ok) {
    EXPECT_EQ(v46, 93);  // its own answer
  } else {
    EXPECT_EQ(v46, 0);
  }
  // Whatever the late answers left behind, a fresh read has to recover by itself.
  Err err = Err::IsNotOk;
  EXPECT_EQ(OnWorker([&] { return api->ReadParameter(46, err).Value(); }), 93);
}

// Two tasks using one brush at once: each read gets its own answer.
TEST_F(ApiRoad, ExchangesOfTwoTasksDoNotMix) {
  // The two parameters get different values, so an answer delivered to the wrong task shows up as
  // a wrong number and not just as an error.
  Connect(DeviceModel::Pulsar);
  responder->SetParameter(46, 93);
  responder->SetParameter(23, 150);
  std::atomic<int> done{0}, wrong{0};
  for (int index : {46, 23}) {
    // The index is captured by value because the loop variable is gone by the time the task runs.
    // The counters are captured by reference, so the test must wait for both tasks before it
    // returns.
    platform::TaskDistributor::Dispatch("", 0, [&, index](std::stop_token) {
      for (int i = 0; i < 8; ++i) {
        int value = 0;
        if (api->ondaviAPI().ReadParameter(index, value) != Err::Ok || value != (index == 46 ? 93 : 150))
          ++wrong;
      }
      ++done;
    });
  }
  ASSERT_TRUE(RunUntil([&] { return done.load() == 2; }));
  EXPECT_EQ(wrong.load(), 0);
}

// The service must report an unconfirmed write as failed only after the full 3 s, then accept the
// same write again. The fault has no count and hits one command, since the second write goes
// through.
TEST_F(ApiRoad, UnconfirmedWriteTimesOutAndFreesTheService) {
  Connect(DeviceModel::Pulsar);
  responder->InjectFault({ApiFault::NoConfirmation, 0x11});
  auto began = clock->Now();
  // The frame is opcode, index, then the value in four bytes with the lowest first: 90, 0, 0, 0 is
  // 90.
  bool ok = OnWorker([&] { return api->APIWriteCharacteristic({0x11, 23, 90, 0, 0, 0}); });
  EXPECT_FALSE(ok);
  EXPECT_GE(clock->Now() - began, std::chrono::milliseconds(3000));
  EXPECT_EQ(logs.Count("Timeout on characteristic write."), 1);
  EXPECT_FALSE(api->isBusy());
  EXPECT_TRUE(OnWorker([&] { return api->APIWriteCharacteristic({0x11, 23, 90, 0, 0, 0}); }));
  EXPECT_EQ(responder->Parameter(23), 90);
}

// A write whose waiting task was stopped keeps the busy flag only until the write time-out
// has passed, so no later wait for the flag hangs.
TEST_F(ApiRoad, AbortedWriteDoesNotLeaveTheServiceBusyForever) {
  Connect(DeviceModel::Pulsar);
  responder->InjectFault({ApiFault::NoConfirmation, 0x11});
  std::atomic<bool> ended{false};
  // Starts as true, so the false checked later must have come from the aborted write.
  std::atomic<bool> result{true};
  auto task = platform::TaskDistributor::Dispatch("", 0, [&](std::stop_token) {
    result = api->APIWriteCharacteristic({0x11, 23, 90, 0, 0, 0});
    ended = true;
  });
  // The abort has to land while the write waits for its confirmation. Aborting earlier could stop
  // the task before it had sent anything, and the busy flag would never be set.
  ASSERT_TRUE(RunUntil([&] { return api->isBusy(); }));
  task.Abort();
  // This waits in real time and leaves the virtual clock alone. Moving virtual time here could let
  // the write time-out pass, and the check that the service is still busy would fail.
  ASSERT_TRUE(testing_support::Eventually([&] { return ended.load(); }));
  EXPECT_FALSE(result.load());
  EXPECT_EQ(logs.Count("API characteristic write timed out on thread abort."), 1);
  EXPECT_TRUE(api->isBusy());
  // Wait outlasts the rest of the write time-out, after which the flag is released and the call
  // succeeds.
  EXPECT_TRUE(OnWorker([&] { return api->Wait(); }));
  EXPECT_FALSE(api->isBusy());
}

// The stray notification carries the same opcode and index as the read that follows, so the echo
// test alone could not reject it. Only clearing the answer slot before the write keeps its value 1
// from being returned in place of 150.
TEST_F(ApiRoad, NotificationWhileIdleIsDiscardedByTheNextWrite) {
  Connect(DeviceModel::Pulsar);
  brush->NotifyApi({0x10, 23, 1, 0, 0, 0});
  // Delivers the notification now, while no exchange is open; otherwise it could arrive during the
  // read and test something else.
  central->RunUntilIdle();
  responder->SetParameter(23, 150);
  Err err = Err::IsNotOk;
  EXPECT_EQ(OnWorker([&] { return api->ReadParameter(23, err).Value(); }), 150);
}

// ---- parameters and motor modes ----

TEST_F(ApiRoad, GetSetParamReadsFirstAndWritesOnlyADifferentValue) {
  // The return value tells whether a write was made. The brush already holds 120, so the first
  // call reads, finds no difference and returns false; 90 differs, so it is written and cached.
  Connect(DeviceModel::Pulsar);
  EXPECT_FALSE(OnWorker([&] { return api->GetSetParam(23, 120); }));
  EXPECT_TRUE(responder->ParameterWrites().empty());
  EXPECT_TRUE(OnWorker([&] { return api->GetSetParam(23, 90); }));
  EXPECT_EQ(responder->ParameterWrites(), (std::vector<Write>{{23, 90}}));
  EXPECT_EQ(api->GetParameterValue(23), 90);
  // Both reads fail: it writes anyway and reports the write, confirmed or not.
  responder->InjectFault({ApiFault::NoAnswer, 0x10, 0, 2});
  responder->InjectFault({ApiFault::NoConfirmation, 0x11});
  EXPECT_TRUE(OnWorker([&] { return api->GetSetParam(23, 60); }));
  // Neither the failed reads nor the unconfirmed write may touch the cache, so it keeps the last
  // confirmed value and not the 60 that was asked for.
  EXPECT_EQ(api->GetParameterValue(23), 90);
}

TEST_F(ApiRoad, ClusteringDynamicsAreThousandthsUpTo255) {
  Connect(DeviceModel::Pulsar);
  OnWorker([&] { api->SetMinimumClusteringDynamics(0.016f); });
  OnWorker([&] { api->SetMinimumClusteringDynamics(0.3f); });
  // 0.016 becomes 16, and 0.3 would be 300 but stops at 255. The last case depends on single
  // precision: 0.005f lies slightly below 0.005, and times 1000 it rounds to exactly 5, whereas
  // the same product in double, cut to a whole number, would be 4.
  OnWorker([&] { api->SetMinimumClusteringDynamics(0.005f); });
  EXPECT_EQ(responder->ParameterWrites(), (std::vector<Write>{{47, 16}, {47, 255}, {47, 5}}));
}

// Every parameter the modes touch starts at 0 on the brush, so every write shows.
void ZeroMotorParameters(sim::ApiResponder& r) {
  // The list is the union of the indices in the two mode tables below. A parameter newly added to
  // a mode belongs here too, or a value left by the previous case could equal the new one and its
  // write would be skipped.
  for (int i : {0, 22, 24, 44, 45, 46, 47, 49}) r.SetParameter(i, 0);
  // Writes and saves are counted per case, so the records of the case before must be emptied.
  r.ClearRecords();
}

TEST_F(ApiRoad, MotorModeWritesOfBrushesThatAreNotAdult) {
  // The table is compared as an ordered list, so the order of the writes is part of the contract.
  // Parameter 49 takes the number of the mode and 46 its power, the same pair GetMotorMode reads
  // back.
  Connect(DeviceModel::Pulsar);  // "OndaviElectric"
  struct Case {
    MotorMode mode;
    std::vector<Write> writes;
  } cases[] = {
      {MotorMode::Massage, {{49, 1}, {46, 71}, {47, 16}, {44, 30}, {22, 6660}, {24, 10340}}},
      {MotorMode::Sensitive, {{49, 2}, {46, 93}, {47, 16}, {44, 65}}},
      {MotorMode::Power, {{49, 3}, {46, 100}, {47, 34}, {44, 255}}},
      {MotorMode::UltraSensitive, {{49, 4}, {46, 25}, {47, 16}, {44, 30}, {22, 0}, {24, 7268}, {45, 16}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ZeroMotorParameters(*responder);
    // 22 starts at 0 already for UltraSensitive: not written again.
    std::vector<Write> expected;
    // A zero equals what the brush holds after the reset, and an equal value is not sent, so it is
    // dropped from the expectation.
    for (auto w : c.writes)
      if (w.value != 0) expected.push_back(w);
    // The second argument asks for a save after the writes. It gives one save for the whole mode,
    // not one per parameter.
    EXPECT_TRUE(OnWorker([&] { return api->SetMotorMode(c.mode, true); }));
    EXPECT_EQ(responder->ParameterWrites(), expected);
    EXPECT_EQ(responder->SaveCount(), 1);
  }
}

TEST_F(ApiRoad, MotorModeWritesOfAdultBrushesInSinglePrecision) {
  Connect(DeviceModel::Orbit);     // "OndaviAdult"
  responder->SetParameter(22, 9);  // so that 22 = 0 shows
  // Parameter values travel as 32-bit integers, so a fractional parameter is sent as the bit
  // pattern of the float. The expectation must be built the same way; a numeric conversion of 0.9
  // would give 0.
  const std::int32_t lr = std::bit_cast<std::int32_t>(0.9f);
  struct Case {
    MotorMode mode;
    std::vector<Write> writes;
  } cases[] = {
      {MotorMode::Sensitive, {{49, 2}, {46, 93}, {47, 16}, {44, 30}, {22, 0}, {24, 7268}, {45, 16}}},
      // 3.1f x 10 is 31 in single precision (30 in double).
      {MotorMode::Power, {{49, 3}, {46, 100}, {47, 34}, {44, 31}, {22, 0}, {24, 7268}, {45, 16}, {0, lr}}},
      {MotorMode::Massage, {{49, 1}, {46, 71}, {47, 16}, {44, 30}, {22, 6660}, {24, 10340}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ZeroMotorParameters(*responder);
    // The reset has just put 22 to 0, which would hide the write of 0 in two of the modes. With 9
    // there each listed write shows, and the table can be compared unfiltered.
    responder->SetParameter(22, 9);
    EXPECT_TRUE(OnWorker([&] { return api->SetMotorMode(c.mode, false); }));
    EXPECT_EQ(responder->ParameterWrites(), c.writes);
    EXPECT_EQ(responder->SaveCount(), 0);
  }
}

TEST_F(ApiRoad, MotorModeNoneOrAlreadySetWritesNothing) {
  Connect(DeviceModel::Pulsar);
  // None is refused before anything is sent: not even a read reaches the brush.
  EXPECT_FALSE(OnWorker([&] { return api->SetMotorMode(MotorMode::None, true); }));
  EXPECT_TRUE(responder->Commands().empty());
  // Brings the brush to the Sensitive values first, so that the second, identical call has nothing
  // left to change.
  OnWorker([&] { return api->SetMotorMode(MotorMode::Sensitive, true); });
  responder->ClearRecords();
  // Nothing to change counts as success and saves nothing.
  EXPECT_TRUE(OnWorker([&] { return api->SetMotorMode(MotorMode::Sensitive, true); }));
  EXPECT_TRUE(responder->ParameterWrites().empty());
  EXPECT_EQ(responder->SaveCount(), 0);
}

TEST_F(ApiRoad, MotorModeFailsWhenABrushWriteIsNotConfirmed) {
  Connect(DeviceModel::Pulsar);
  // With everything at 0 the mode needs all four of its writes, in the order 49, 46, 47, 44. That
  // is what makes the fault below, which lets one write pass, hit 46.
  ZeroMotorParameters(*responder);
  responder->InjectFault({ApiFault::NoConfirmation, 0x11, 1, 1});  // the write of 46
  EXPECT_FALSE(OnWorker([&] { return api->SetMotorMode(MotorMode::Sensitive, true); }));
  // The others were still sent, and the attempt saved.
  EXPECT_EQ(responder->ParameterWrites().size(), 3u);
  // A failed parameter does not stop the sequence: the mode is applied in part and saved, and only
  // the return value tells the caller.
  EXPECT_EQ(responder->SaveCount(), 1);
}

TEST_F(ApiRoad, MotorModeIsReadOrInferredFromThePower) {
  Connect(DeviceModel::Pulsar);
  // A non-zero mode number decides alone: 4 with power 100 is UltraSensitive, not Power. Only mode
  // 0 is inferred from the power, where 55 matches no mode. An unknown number such as 9 gives None
  // without looking at the power.
  struct Case {
    int mode, power;
    MotorMode expected;
  } cases[] = {
      {2, 0, MotorMode::Sensitive},       {4, 100, MotorMode::UltraSensitive}, {0, 93, MotorMode::Sensitive},
      {0, 25, MotorMode::UltraSensitive}, {0, 100, MotorMode::Power},          {0, 71, MotorMode::Massage},
      {0, 55, MotorMode::None},           {9, 100, MotorMode::None},
  };
  for (const auto& c : cases) {
    // Packs both inputs into one number for the failure message: 4100 is mode 4 with power 100.
    SCOPED_TRACE(c.mode * 1000 + c.power);
    responder->SetParameter(49, c.mode);
    responder->SetParameter(46, c.power);
    EXPECT_EQ(OnWorker([&] { return api->GetMotorMode(); }), c.expected);
  }
  // Counted over the whole table: only the pair 0 and 55 reaches the inference and finds no match,
  // so 9 with 100 must not log it.
  EXPECT_EQ(logs.Count("Motor power set to custom value."), 1);
  responder->InjectFault({ApiFault::NoAnswer, 0x10, 0, 2});
  EXPECT_EQ(OnWorker([&] { return api->GetMotorMode(); }), MotorMode::None);
}

TEST_F(ApiRoad, OfflineNotificationsAndTargetDuration) {
  Connect(DeviceModel::PulsarTwo);
  // The flags are bits of parameter 39: 6 is 2 for over-pressure plus 4 for over-activity, and 0
  // is TimedOnly.
  responder->SetParameter(39, 6);
  responder->SetParameter(23, 150);
  EXPECT_EQ(OnWorker([&] { return api->GetOfflineVibrationNotifications(); }),
            Ondavi::OfflineVibrationNotifications::EnableOverPressure |
                Ondavi::OfflineVibrationNotifications::EnableOverActivity);
  EXPECT_EQ(OnWorker([&] { return api->GetOfflineTargetDuration(); }), 150);
  EXPECT_TRUE(
      OnWorker([&] { return api->SetOfflineVibrations(Ondavi::OfflineVibrationNotifications::TimedOnly); }));
  EXPECT_EQ(responder->Parameter(39), 0);
  responder->InjectFault({ApiFault::NoAnswer, 0x10, 0, -1});
  // A failed read gives 0 and not the 150 read before, so a caller cannot take an old duration for
  // a current one.
  EXPECT_EQ(OnWorker([&] { return api->GetOfflineTargetDuration(); }), 0);
  EXPECT_EQ(OnWorker([&] { return api->GetOfflineVibrationNotifications(); }),
            Ondavi::OfflineVibrationNotifications::TimedOnly);
}

// ---- effects, clock, modes ----

TEST_F(ApiRoad, EffectsReachTheBrushWithTheirLimits) {
  Connect(DeviceModel::Orbit);
  OnWorker([&] {
    // The fractions are out of range on purpose: 1.5 is held at 100 percent and -1 at 0, while
    // 0.333 is cut to 33.
    api->SetVibrationPattern(200, 2, 1.5f, 0.333f, -1.0f);
    api->SetLedsPattern(2300, 1, 0.3f, {1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
    api->SetSectorLedsIntensity(127, 0, 127, 0);
  });
  auto motor = responder->MotorEffects();
  ASSERT_EQ(motor.size(), 1u);
  EXPECT_EQ(motor[0].period, 200);
  EXPECT_EQ(motor[0].count, 2);
  EXPECT_EQ(motor[0].duty, 100);
  EXPECT_EQ(motor[0].powerOn, 33);
  EXPECT_EQ(motor[0].powerOff, 0);
  auto led = responder->LedEffects();
  ASSERT_EQ(led.size(), 1u);
  EXPECT_EQ(led[0].period, 2300);
  EXPECT_EQ(led[0].duty, 30);
  // Each channel is scaled by 255 and cut: 0.5 gives 127.5, so 0x7F. The fourth component of the
  // colour is not among the bytes sent.
  EXPECT_EQ(led[0].on, (std::array<std::uint8_t, 3>{0xFF, 0x7F, 0x00}));
  auto sector = responder->SectorDuties();
  ASSERT_EQ(sector.size(), 1u);
  EXPECT_EQ(sector[0].left, 127);
  EXPECT_EQ(sector[0].top, 127);
  EXPECT_EQ(sector[0].right, 0);
}

// LimitedPercent is static, so this needs no connected brush and no fixture.
TEST(ServiceApiLimits, PercentOfAFractionIsClamped) {
  struct Case {
    float value;
    int expected;
  } cases[] = {{1.5f, 100}, {1.0f, 100}, {0.333f, 33}, {0.5f, 50}, {0.0f, 0}, {-1.0f, 0}, {0.05f, 5}};
  for (const auto& c : cases) EXPECT_EQ(OVServiceAPI::LimitedPercent(c.value), c.expected) << c.value;
  // Not-a-number compares false with every limit, so a plain range check would let it through, and
  // converting it to an integer is undefined in C++. It therefore needs a defined result of its
  // own.
  EXPECT_EQ(OVServiceAPI::LimitedPercent(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(ApiRoad, ConnectionIntervalsAndClock) {
  Connect(DeviceModel::Gen2017);
  OnWorker([&] {
    api->SetFastConnectionInterval();
    api->RestoreDefaultConnectionInterval();
    api->SetCurrentTime();
  });
  auto intervals = responder->ConnectionIntervals();
  ASSERT_EQ(intervals.size(), 2u);
  // The fast setting pins minimum and maximum to 12, while the default allows 24 to 40. The
  // maximum alone tells the two apart, which is what the other tests look at.
  EXPECT_EQ(intervals[0].minimum, 12);
  EXPECT_EQ(intervals[0].maximum, 12);
  EXPECT_EQ(intervals[1].minimum, 24);
  EXPECT_EQ(intervals[1].maximum, 40);
  EXPECT_EQ(intervals[1].timeout, 200);
  // 2026-01-01 00:00:00 UTC is 283,996,800 s after 2017-01-01.
  EXPECT_TRUE(responder->ClockValid());
  // The tolerance covers the virtual time that the connection and the commands before this one
  // have used up.
  EXPECT_NEAR(responder->ClockSeconds(), 283996800.0, 5.0);
}

TEST_F(ApiRoad, AirplaneAndDeploymentModes) {
  Connect(DeviceModel::Gen2017);
  EXPECT_TRUE(OnWorker([&] { return api->ActivateAirplaneMode(); }));
  EXPECT_TRUE(responder->TravelModeRequested());
  EXPECT_TRUE(OnWorker([&] { return api->ActivateDeploymentMode(); }));
  EXPECT_TRUE(responder->DeploymentModeRequested());
  auto intervals = responder->ConnectionIntervals();
  // One interval request in total for both modes, and it is the default one.
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_EQ(intervals[0].maximum, 40);
}

TEST_F(ApiRoad, DeploymentModeOnASilentBrushGivesUpInBoundedTime) {
  Connect(DeviceModel::Gen2017);
  // Opcode -1 matches any command and count -1 never runs out, so no write is ever confirmed.
  responder->InjectFault({ApiFault::NoConfirmation, -1, 0, -1});
  auto began = clock->Now();
  EXPECT_FALSE(OnWorker([&] { return api->ActivateDeploymentMode(); }));
  auto took = clock->Now() - began;
  EXPECT_GE(took, std::chrono::milliseconds(3000));
  // Two write time-outs of 3 s fit under this bound and three do not, so a loop that kept retrying
  // would be caught.
  EXPECT_LE(took, std::chrono::milliseconds(7500));
}

TEST_F(ApiRoad, BootloaderRestartRunsOnItsOwnTask) {
  Connect(DeviceModel::Pulsar);
  OnWorker([&] { api->StartBootloader(); });  // returns at once
  // StartBootloader has only started a task by now, so its effects must be waited for: first the
  // request at the brush, then the brush changing over.
  ASSERT_TRUE(RunUntil([&] { return responder->BootloaderRequests() == 1; }));
  ASSERT_TRUE(RunUntil([&] { return brush->InBootloader(); }));
  auto intervals = responder->ConnectionIntervals();
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_EQ(intervals[0].maximum, 40);
}

// ---- offline data ----

TEST_F(ApiRoad, OfflineDataCheckLooksAtTheFirstPageHeader) {
  Connect(DeviceModel::Pulsar);
  // A session page at address 0: "T", counter 0, a length, a time stamp, data.
  const sim::Bytes good{0x54, 0x00, 0x10, 0x00, 0x5A, 0x00, 0x00, 0x00, 0, 0, 7, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    // Overwriting one byte is enough for each case, because in the good header the length, the
    // time stamp and the data each have a single non-zero byte: 2, 4 and 10.
    int index;  // -1: the header as it stands
    std::uint8_t value;
    bool available;
  };
  const Case cases[] = {
      {"session page", -1, 0, true},
      {"counter 1", 1, 0x01, false},
      {"length 0", 2, 0x00, false},
      {"no time stamp", 4, 0x00, false},
      {"no data", 10, 0x00, false},
      {"not a T", 0, 0x55, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rest of the memory is blank, so the answer can depend only on the 16 header bytes, which
    // are also all that the check below asks for.
    sim::Bytes image(16384, 0);
    std::copy(good.begin(), good.end(), image.begin());
    if (c.index >= 0) image[static_cast<std::size_t>(c.index)] = c.value;
    responder->LoadMemory(image);
    EXPECT_EQ(OnWorker([&] { return api->IsOfflineDataAvailable(0, 16); }), c.available);
  }
  responder->InjectFault({ApiFault::NoAnswer, 0x32, 0, 2});
  EXPECT_FALSE(OnWorker([&] { return api->IsOfflineDataAvailable(0, 16); }));
  // The image still loaded is the one without a T, which gives false as well. The message is what
  // shows that this result came from two unanswered reads.
  EXPECT_EQ(logs.Count("Retry of memory read for offline data availability failed."), 1);
}

sim::Bytes TwoMode2Sessions() {
  Ondavi::MemoryImageBuilder builder;
  // The four times of a record are in twentieths of a second and add up to its length: 400 + 600 +
  // 800 + 600 = 2400, which is the 120 s from 600 to 720. The second record has 2000 for 100 s.
  builder.BeginCycle(0, 500, true)
      .AddRecord(Ondavi::MemoryImageBuilder::Mode2Record(600, 720, {400, 600, 800, 600}))
      .AddRecord(Ondavi::MemoryImageBuilder::Mode2Record(900, 1000, {500, 500, 500, 500}));
  return builder.Build();
}

TEST_F(ApiRoad, OfflineDownloadDecodesClearsAndSetsTheClock) {
  Connect(DeviceModel::Pulsar);
  responder->SetOfflineMode(2);
  // The brush clock starts as not set, so finding it valid at the end proves that the download set
  // it. 1000 s is also no earlier than the end of the last session.
  responder->SetClock(1000, false);
  responder->LoadMemory(TwoMode2Sessions());
  std::atomic<bool> done{false};
  std::vector<Ondavi::OfflineBrushingSession> sessions;
  bool error = true;
  // Returns at once and reports from another task. The callback writes to locals of this test by
  // reference, so the test may not leave before that task has ended.
  api->ReadOfflineData(
      [&](const std::vector<Ondavi::OfflineBrushingSession>& s, bool e) {
        sessions = s;
        error = e;
        done = true;
        return true;  // all saved
      },
      true, false);
  // Asked for before virtual time is run on, while the first read is still under way. The request
  // is dropped with a log line and its callback must never be called.
  api->ReadOfflineData(
      [&](const auto&, bool) {
        ADD_FAILURE() << "second read answered";
        return true;
      },
      true, false);
  EXPECT_EQ(logs.Count("Offline data read task already running."), 1);
  // The callback alone is not the end: its return value decides whether the memory is cleared, so
  // the clearing comes after it. Checking on done only would race with that step.
  ASSERT_TRUE(RunUntil([&] { return done.load() && !api->OfflineDataReadRunning(); }));
  EXPECT_FALSE(error);
  EXPECT_EQ(sessions.size(), 2u);
  EXPECT_EQ(responder->MemoryClears(), 1);
  EXPECT_TRUE(responder->ClockValid());
  EXPECT_EQ(responder->Memory(), sim::Bytes(16384, 0));
}

TEST_F(ApiRoad, OfflineDownloadKeepsTheMemoryWhenTheCallerHasNotSavedTheSessions) {
  Connect(DeviceModel::Pulsar);
  responder->SetOfflineMode(2);
  responder->SetClock(1000, false);
  sim::Bytes image = TwoMode2Sessions();
  responder->LoadMemory(image);
  std::atomic<int> calls{0};
  api->ReadOfflineData(
      [&](const std::vector<Ondavi::OfflineBrushingSession>& s, bool e) {
        EXPECT_EQ(s.size(), 2u);
        EXPECT_FALSE(e);
        ++calls;
        // False means the sessions are not stored yet. It is not an error of the read, so the
        // callback still gets both sessions and e is false, but the brush keeps the only copy.
        return false;
      },
      true, false);
  ASSERT_TRUE(RunUntil([&] { return calls.load() > 0 && !api->OfflineDataReadRunning(); }));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(logs.Count("Offline sessions not saved, brush memory kept."), 1);
  EXPECT_EQ(responder->MemoryClears(), 0);
  EXPECT_EQ(responder->Memory(), image);
  EXPECT_TRUE(responder->ClockValid()) << "the clock is set all the same";
}

TEST_F(ApiRoad, OfflineDownloadOfASilentBrushReportsAnErrorAndKeepsTheMemory) {
  Connect(DeviceModel::Pulsar);
  // The silence is on 0x21 and not on the memory read 0x32: a failure of another command the
  // download needs must end the same way, with an empty list, the error flag and the memory
  // untouched.
  responder->InjectFault({ApiFault::NoAnswer, 0x21, 0, -1});
  std::atomic<bool> reported{false};
  api->ReadOfflineData(
      [&](const std::vector<Ondavi::OfflineBrushingSession>& s, bool e) {
        EXPECT_TRUE(s.empty());
        EXPECT_TRUE(e);
        reported = true;
        return false;
      },
      true, false);
  // Until the report has run: its task must not outlive the test.
  ASSERT_TRUE(RunUntil([&] { return reported.load() && !api->OfflineDataReadRunning(); }));
  EXPECT_EQ(logs.Count("Offline data read encountered an error, should try again."), 1);
  EXPECT_EQ(responder->MemoryClears(), 0);
}

// ---- the pre-ready steps ----

// The steps in the order of the pre-ready task, on a factory-fresh motor brush whose mode
// differs from the default: the mode is repaired once and everything configured is saved.
TEST_F(ApiRoad, PreReadyStepsConfigureAFreshMotorBrush) {
  // The fresh brush reports Power, so a different default is what gives FixDefaultMotorMode
  // something to repair.
  SavedDefaults::D::MotorMode = MotorMode::Sensitive;
  Connect(DeviceModel::Pulsar);
  responder->SetParameter(39, 2);
  // Goes through the interface, so the test can use only the steps that the pre-ready task has.
  Ondavi::IOVPreReadyApi& steps = *api;
  OnWorker([&] {
    steps.SetFastConnectionInterval();
    device->MotorMode = steps.GetMotorMode();
    EXPECT_EQ(device->MotorMode.load(), MotorMode::Power);
    // The repair changes the brush and returns true when it did; the device's own mode field has
    // to be updated by the caller, or it would still say Power.
    if (steps.FixDefaultMotorMode()) device->MotorMode = SavedDefaults::D::MotorMode;
    device->OfflineVibrationNotifications = steps.GetOfflineVibrationNotifications();
    device->InitialOfflineTargetDuration = steps.GetOfflineTargetDuration();
    device->CalibrationData = steps.GetCalibrationData(false);
    steps.SetDefaultParams();
    device->AreOfflineSessionsAvailable = steps.IsOfflineDataAvailable(0, 16);
    steps.RestoreDefaultConnectionInterval();
  });
  EXPECT_EQ(device->MotorMode.load(), MotorMode::Sensitive);
  EXPECT_EQ(responder->Parameter(49), 2);
  // 49 = 2 and 44 = 65 are the Sensitive row for brushes that are not adult, so the repair wrote
  // the full mode and not just its number.
  EXPECT_EQ(responder->Parameter(44), 65);
  EXPECT_EQ(responder->Parameter(41), 200);
  EXPECT_EQ(device->OfflineVibrationNotifications.load(),
            Ondavi::OfflineVibrationNotifications::EnableOverPressure);
  EXPECT_EQ(device->InitialOfflineTargetDuration.load(), 120);
  ASSERT_TRUE(device->CalibrationData.has_value());
  EXPECT_EQ(device->CalibrationData->UnloadedCurrent, 30);
  EXPECT_FALSE(device->AreOfflineSessionsAvailable.load());
  // Saved by the repair, then once more for the stop time.
  EXPECT_EQ(responder->SaveCount(), 2);
  auto intervals = responder->ConnectionIntervals();
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_EQ(intervals.front().maximum, 12);
  EXPECT_EQ(intervals.back().maximum, 40);

  // A second connection changes nothing more.
  responder->ClearRecords();
  // The brush now holds the default mode and the stop time, so the same steps find nothing
  // different. Without this each connection would write and save again.
  OnWorker([&] {
    device->MotorMode = steps.GetMotorMode();
    EXPECT_FALSE(steps.FixDefaultMotorMode());
    steps.SetDefaultParams();
  });
  EXPECT_TRUE(responder->ParameterWrites().empty());
  EXPECT_EQ(responder->SaveCount(), 0);
}

TEST_F(ApiRoad, PreReadyOfAClipOnBrushWritesOnlyTheStopTime) {
  Connect(DeviceModel::Gen2017);
  OnWorker([&] { api->SetDefaultParams(); });
  // Comparing the whole list also proves that no motor parameter is sent to this model.
  EXPECT_EQ(responder->ParameterWrites(), (std::vector<Write>{{41, 200}}));
  EXPECT_EQ(responder->SaveCount(), 1);
}

}  // namespace
}  // namespace apiroad
