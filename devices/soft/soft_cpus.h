// How many CPUs the device may draw on: the CPUs the process may run on (its
// affinity), limited by the CPU time its control group grants, not the
// machine's count. A cabinet or a container given two cores of sixteen
// draws with two threads, not sixteen sharing two.
#pragma once

#include <string>

namespace spindle {

// The CPUs this process may use now, at least 1.
int UsableCpus();

// The whole CPUs a control group's quota grants (quota microseconds of CPU
// time per period, rounded up), 0 for no limit (a quota or period that is not
// positive). Reads the process's groups from cgroupList (the text of
// /proc/self/cgroup) under the mount root (/sys/fs/cgroup): cgroup v2's
// cpu.max and v1's cpu.cfs_quota_us and cpu.cfs_period_us, of the group and
// of every group above it; the smallest limit holds.
int QuotaCpus(long long quota, long long period);
int CgroupCpuLimit(const std::string& cgroupList, const std::string& root);

}  // namespace spindle
