/*
 * Exercises the way from raw accelerometer packets to a brushing side and a speed class, one class
 * at a time with synthetic input. Clustering turns packets into a side number and smoothed
 * dynamics, and reports 0 while these are under a minimum; the vote settles on one side from the
 * latest numbers of a brush. OVSpeed smooths and classifies dynamics against three limits, which
 * OVSpeedLimits derives together with the clustering minimum. The filters carry state, so the
 * number and order of packets matter to the expected values.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "device/sensing/ov_accelerometer.h"
#include "device/sensing/ov_clustering.h"
#include "device/sensing/ov_direction_vote.h"
#include "device/sensing/ov_speed.h"
#include "device/sensing/ov_speed_limits.h"
#include "sensing_fakes.h"

using namespace Ondavi;
using sensing_test::FakeDevice;
using sensing_test::LogCapture;

namespace {

// Narrowing through int8_t turns a negative count into its two's complement byte: -40 becomes
// 0xD8. Values must stay within -128 to 127, where 64 is 1 g.
std::vector<std::uint8_t> Packet(int x, int y, int z) {
  return {static_cast<std::uint8_t>(static_cast<std::int8_t>(x)), static_cast<std::uint8_t>(static_cast<std::int8_t>(y)),
          static_cast<std::uint8_t>(static_cast<std::int8_t>(z)), 0, 0, 0, 0};
}

// Feeds `count` 16-bit samples tilted by `theta` radians from the Up centroid (-1, 0) towards
// Left (0, 1), with the z axis shaking by +-1 g so that the brush counts as moving.
int FeedTilt(OVClustering& c, double theta, int count) {
  int last = 0;
  for (int i = 0; i < count; ++i) {
    // The tilt vector has a constant length of about 0.49 g (8000 of 16384 counts), so theta
    // changes its direction alone. An even count keeps the z signs alternating across calls.
    const std::int16_t s[3] = {static_cast<std::int16_t>(std::lround(-std::cos(theta) * 8000)),
                               static_cast<std::int16_t>(std::lround(std::sin(theta) * 8000)),
                               static_cast<std::int16_t>(i % 2 == 0 ? 16384 : -16384)};
    last = c.ProcessMeasurement(std::span<const std::int16_t>(s, 3));
  }
  return last;
}

}  // namespace

TEST(OVAccelerometer, ReadsSignedBytesInSixtyFourthsOfG) {
  OVAccelerometer acc;
  acc.UpdateAccelerationValues(std::vector<std::uint8_t>{0x40, 0xC0, 0x80});
  EXPECT_FLOAT_EQ(acc.RawX, 1.0f);
  EXPECT_FLOAT_EQ(acc.RawY, -1.0f);
  EXPECT_FLOAT_EQ(acc.RawZ, -2.0f);
  acc.UpdateAccelerationValues(std::vector<std::uint8_t>{0x10, 0x10});
  EXPECT_FLOAT_EQ(acc.RawX, 1.0f);  // too short: unchanged
}

// The filters start at zero, so the first packets of a motionless brush look like a movement. The
// dynamics peak near 0.046 on the second packet and then fall, staying under the minimum of 0.1,
// so no side is reported.
TEST(OVClustering, StillBrushAtOneGPeaksBelowClipOnMinimum) {
  OVClustering c;  // clip-on minimum 0.1
  std::vector<float> dynamics;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(c.ProcessMeasurement(Packet(64, 0, 0)), 0) << "packet " << i;
    dynamics.push_back(c.dynamicsFiltered);
  }
  EXPECT_NEAR(dynamics[0], 0.0370, 0.0005);
  EXPECT_NEAR(dynamics[1], 0.0464, 0.0005);
  EXPECT_NEAR(dynamics[2], 0.0462, 0.0005);
  EXPECT_GT(dynamics[1], dynamics[0]);
  for (std::size_t i = 3; i < dynamics.size(); ++i) EXPECT_LT(dynamics[i], dynamics[i - 1]);
  EXPECT_EQ(c.GetCluster(), 0);
}

// The start-up peak of about 0.046 lies above this lower minimum of 0.016, so the side gets
// through at first; once the dynamics have decayed below it, the result is 0 again.
TEST(OVClustering, StillBrushOnElectricMinimumReportsSideUntilDynamicsDecay) {
  OVClustering c;
  c.SetMinDynamics(0.016f);
  std::vector<int> clusters;
  for (int i = 0; i < 40; ++i) clusters.push_back(c.ProcessMeasurement(Packet(64, 0, 0)));
  EXPECT_EQ(clusters[0], static_cast<int>(BrushingDirection::Down));  // +x is the Down centroid
  EXPECT_EQ(clusters[1], static_cast<int>(BrushingDirection::Down));
  EXPECT_EQ(clusters.back(), 0);
}

TEST(OVClustering, MovingBrushGivesSideOfTilt) {
  struct Case {
    int x, y;
    BrushingDirection side;
  };
  const Case cases[] = {{-40, 0, BrushingDirection::Up},   {40, 0, BrushingDirection::Down},
                        {0, 40, BrushingDirection::Left},  {0, -40, BrushingDirection::Right},
                        {-40, 10, BrushingDirection::Up},  {0, 0, BrushingDirection::None}};
  for (const auto& tc : cases) {
    OVClustering c;
    int result = -1;
    // The swinging z axis keeps the dynamics above the minimum, so the tilt alone decides. With x
    // and y at 0 there is no tilt to judge, and the result is None in spite of the movement.
    for (int i = 0; i < 50; ++i) result = c.ProcessMeasurement(Packet(tc.x, tc.y, i % 2 == 0 ? 64 : -64));
    EXPECT_GT(c.dynamicsFiltered, 0.1f);
    EXPECT_EQ(result, static_cast<int>(tc.side)) << tc.x << "," << tc.y;
    EXPECT_EQ(c.GetCluster(), result);
  }
}

TEST(OVClustering, TieGoesToLowerClusterUnlessPreviousIsTied) {
  // Tilt exactly between Up (-1, 0) and Left (0, 1).
  for (int previous : {0, 1, 2, 3, 4}) {
    OVClustering c;
    c.SetMinDynamics(0.0f);
    int result = 0;
    for (int i = 0; i < 10; ++i) {
      // Overwritten ahead of each packet, since the call replaces it with its own result. The
      // minimum of 0 lets a side through without movement.
      c.iLastCluster = previous;
      result = c.ProcessMeasurement(Packet(-32, 32, 0));
    }
    // Of the previous clusters tried, just Left (3) changes the outcome; Down and Right are too
    // far away for the bonus to help them.
    const int expected = previous == 3 ? 3 : 1;
    EXPECT_EQ(result, expected) << "previous " << previous;
  }
}

// The previous cluster gets a bonus on its angular distance. At 0.15 rad beyond the bisector, Up
// is 0.15 farther and Left 0.15 nearer, a gap of 0.3 that the bonus still covers; at 0.25 the gap
// is 0.5 and Left wins. The fresh object has no Up to hold on to.
TEST(OVClustering, PreviousClusterKeepsItsPlaceWithinTheBonus) {
  const double half = std::acos(-1.0) / 4;  // bisector of Up and Left
  OVClustering fresh;
  EXPECT_EQ(FeedTilt(fresh, half + 0.15, 40), 3);  // nearer Left

  OVClustering moving;
  EXPECT_EQ(FeedTilt(moving, 0.0, 40), 1);
  EXPECT_EQ(FeedTilt(moving, half + 0.15, 60), 1);  // 0.3 rad past the tie: Up holds
  EXPECT_EQ(FeedTilt(moving, half + 0.25, 60), 3);  // 0.5 rad past it: Left takes over
}

TEST(OVClustering, ShortPacketChangesNothing) {
  OVClustering c;
  c.iLastCluster = 2;
  EXPECT_EQ(c.ProcessMeasurement(std::vector<std::uint8_t>{1, 2}), 2);
  EXPECT_EQ(c.dynamicsFiltered, 0.0f);
}

// In the tied rows the side seen first in the ring wins: 2, 1, 1, 2, 3 gives two votes each to
// Down and Up, and Down came first. In the sixth row the ring holds 1, 1, 2, 2, 2, so Down leads
// by three to two.
TEST(OVDirectionVote, MajorityOfLastFive) {
  struct Case {
    std::vector<int> values;
    BrushingDirection expected;
  };
  const Case cases[] = {
      {{2, 1, 1, 2, 3}, BrushingDirection::Down},
      {{1, 2, 2, 1, 0}, BrushingDirection::Up},
      {{3}, BrushingDirection::Left},
      {{4, 0}, BrushingDirection::Right},
      {{1, 1, 0, 0, 0}, BrushingDirection::None},
      {{1, 1, 1, 1, 1, 2, 2, 2}, BrushingDirection::Down},  // oldest entries dropped
      {{4, 9, 255}, BrushingDirection::None},                // out of range counts as None
      {{4, 4, 7}, BrushingDirection::Right},
  };
  for (const auto& tc : cases) {
    OVDirectionVote vote;
    vote.ResetRing("AA");
    BrushingDirection result = BrushingDirection::Up;
    for (int v : tc.values) result = vote.SetBrushingDirection("AA", v, -1);
    EXPECT_EQ(result, tc.expected);
    EXPECT_LE(vote.GetRing("AA")->size(), 5u);
  }
}

TEST(OVDirectionVote, ForcedSideReplacesOwnClusterAndRingsArePerBrush) {
  OVDirectionVote vote;
  vote.ResetRing("P3");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(vote.SetBrushingDirection("P3", 1, 4), BrushingDirection::Right);
  EXPECT_EQ(vote.SetBrushingDirection("other", 2, -1), BrushingDirection::Down);  // gets a ring
  // Without this reset, three Right votes would outweigh the single Left.
  vote.ResetRing("P3");
  EXPECT_EQ(vote.SetBrushingDirection("P3", 3, -1), BrushingDirection::Left);
  EXPECT_EQ(vote.GetRing("P3")->size(), 1u);
  EXPECT_EQ(vote.GetRing("none"), nullptr);
}

// The filter keeps 0.92 of the old value and adds 0.08 of the new: 0.08 * 0.5 = 0.04 from a zero
// start. For an adult brush byte 5 is read as hundredths instead, so 200 becomes 2.0 and the
// result is 0.0368 + 0.16 = 0.1968.
TEST(OVSpeed, FiltersClusteringOrAdultByte) {
  FakeDevice dev;
  dev.clusteringDynamics = 0.5f;
  OVSpeed speed(dev);
  speed.ProcessMeasurement(Packet(0, 0, 0));
  EXPECT_FLOAT_EQ(speed.dynamicsRaw, 0.5f);
  EXPECT_NEAR(speed.GetDynamics(), 0.04f, 1e-6);

  dev.adults = true;
  std::vector<std::uint8_t> packet(12, 0);
  packet[5] = 200;
  speed.ProcessMeasurement(packet);
  EXPECT_FLOAT_EQ(speed.dynamicsRaw, 2.0f);
  EXPECT_NEAR(speed.GetDynamics(), 0.92f * 0.04f + 0.08f * 2.0f, 1e-6);
  const float before = speed.GetDynamics();
  speed.ProcessMeasurement(std::vector<std::uint8_t>{1, 2, 3});  // adult packet without byte 5
  EXPECT_EQ(speed.GetDynamics(), before);
}

// The first limit belongs to the class above it, the other two to the class below: 250 is already
// Slow, while 500 is still Slow and 750 still Good. NaN falls to None and infinity to Fast.
TEST(OVSpeed, ClassBoundaries) {
  struct Case {
    float dynamics;
    BrushingSpeed expected;
  };
  // Limits 250, 500, 750 thousandths; the dynamics are exact binary fractions.
  const Case cases[] = {{0.0f, BrushingSpeed::None},         {0.2490234375f, BrushingSpeed::None},
                        {0.25f, BrushingSpeed::Slow},        {0.5f, BrushingSpeed::Slow},
                        {0.50146484375f, BrushingSpeed::Good}, {0.75f, BrushingSpeed::Good},
                        {0.751953125f, BrushingSpeed::Fast},   {NAN, BrushingSpeed::None},
                        {INFINITY, BrushingSpeed::Fast}};
  for (const auto& tc : cases)
    EXPECT_EQ(OVSpeed::Classify(tc.dynamics, 250, 500, 750), tc.expected) << tc.dynamics;

  EXPECT_EQ(OVSpeed::SetBrushingSpeed(ConnectionState::Ready, 0.6f, 250, 500, 750, BrushingSpeed::None),
            BrushingSpeed::Good);
  // Outside Ready the dynamics are ignored and the speed passed in comes back unchanged.
  EXPECT_EQ(OVSpeed::SetBrushingSpeed(ConnectionState::Connected, 0.6f, 250, 500, 750, BrushingSpeed::Slow),
            BrushingSpeed::Slow);
}

TEST(OVSpeedLimits, TableRows) {
  const SpeedLimitSettings pulsar{30, 120, 650, 0.01f, 0.016f, 16};
  const SpeedLimitSettings orbit{30, 120, 650, 0.016f, 0.034f, 18};
  const SpeedLimitSettings orbitPro{30, 120, 650, 0.005f, 0.005f, 18};
  struct Row {
    const char* name;
    bool electric, adults;
    const SpeedLimitSettings* settings;
    MotorMode mode;
    int limitGood;
    int none, slow, good;
    float rMin;
  };
  const Row rows[] = {
      {"clip-on power", false, false, &orbit, MotorMode::Power, -1, 30, 120, 650, 0.1f},
      {"clip-on none 9999", false, false, &pulsar, MotorMode::None, 9999, 30, 120, 650, 0.1f},
      {"pulsar power", true, false, &pulsar, MotorMode::Power, -1, 16, 20, 160, 0.016f},
      {"pulsar massage", true, false, &pulsar, MotorMode::Massage, -1, 10, 20, 160, 0.01f},
      {"pulsar sensitive", true, false, &pulsar, MotorMode::Sensitive, -1, 10, 20, 160, 0.01f},
      {"pulsar ultra", true, false, &pulsar, MotorMode::UltraSensitive, -1, 10, 20, 160, 0.01f},
      {"orbit power", true, true, &orbit, MotorMode::Power, -1, 34, 37, 180, 0.034f},
      {"orbit massage", true, true, &orbit, MotorMode::Massage, -1, 16, 17, 180, 0.016f},
      {"orbit sensitive", true, true, &orbit, MotorMode::Sensitive, -1, 16, 17, 180, 0.016f},
      {"orbit ultra", true, true, &orbit, MotorMode::UltraSensitive, -1, 16, 17, 180, 0.016f},
      {"orbitpro power", true, true, &orbitPro, MotorMode::Power, -1, 5, 5, 180, 0.005f},
      {"orbitpro massage", true, true, &orbitPro, MotorMode::Massage, -1, 5, 5, 180, 0.005f},
      {"orbitpro sensitive", true, true, &orbitPro, MotorMode::Sensitive, -1, 5, 5, 180, 0.005f},
      {"orbitpro ultra", true, true, &orbitPro, MotorMode::UltraSensitive, -1, 5, 5, 180, 0.005f},
      {"electric none", true, false, &pulsar, MotorMode::None, -1, -1000, 20, 160, -1.0f},
      {"adult none", true, true, &orbit, MotorMode::None, -1, -1000, -1100, 180, -1.0f},
      {"online threshold", true, false, &pulsar, MotorMode::Power, 9999, 16, 20, 9999, 0.016f},
      {"negative kept", true, true, &orbit, MotorMode::Power, -5, 34, 37, -5, 0.034f},
  };
  for (const auto& r : rows) {
    OVClustering clustering;
    int none = 0, slow = 0, good = 0;
    LogCapture log;
    OVSpeedLimits::SetSpeedLimits(r.electric, r.adults, r.mode, r.limitGood, *r.settings, none, slow, good,
                                  clustering);
    EXPECT_EQ(none, r.none) << r.name;
    EXPECT_EQ(slow, r.slow) << r.name;
    EXPECT_EQ(good, r.good) << r.name;
    EXPECT_EQ(clustering.GetMinDynamics(), r.rMin) << r.name;
    ASSERT_EQ(log.Count("Online speed limits set."), 1) << r.name;
    const auto* e = log.Find("Online speed limits set.");
    EXPECT_EQ(e->logger, "Ondavi.OVDeviceManager");
    EXPECT_EQ(e->context.find("\"mode\""), 1u) << e->context;
    EXPECT_NE(e->context.find("\"SpeedLimitGood\":" + std::to_string(r.good)), std::string::npos);
  }
}

// Converting NaN or infinity to int is undefined in C++, so Compute has to catch them first: NaN
// gives 0 and infinity the largest int. Sensitive picks the first threshold, Power the second.
TEST(OVSpeedLimits, NonFiniteThresholdDoesNotReachIntCast) {
  const SpeedLimitSettings broken{30, 120, 650, NAN, INFINITY, 16};
  const SpeedLimits s = OVSpeedLimits::Compute(true, true, MotorMode::Sensitive, -1, broken);
  EXPECT_EQ(s.SpeedLimitNone, 0);
  const SpeedLimits p = OVSpeedLimits::Compute(true, true, MotorMode::Power, -1, broken);
  EXPECT_EQ(p.SpeedLimitNone, 2147483647);
}

TEST(OVSpeedLimits, CurrentSettingsStartWithInitialValues) {
  const SpeedLimitSettings s = SpeedLimitSettings::Current();
  EXPECT_EQ(s.SpeedLimitNoneManual, 30);
  EXPECT_EQ(s.SpeedLimitGoodManual, 650);
  // 34 matches a power threshold of 0.034 times 1000; 160 is the default for a brush that is not
  // adult.
  const SpeedLimits p = OVSpeedLimits::Compute(true, false, MotorMode::Power, -1, s);
  EXPECT_EQ(p.SpeedLimitNone, 34);
  EXPECT_EQ(p.SpeedLimitGood, 160);
}
