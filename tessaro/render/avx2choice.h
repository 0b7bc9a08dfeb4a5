#pragma once
// Run-time choice between a routine's AVX2 build and its baseline build. Both give the same
// bytes; tests force the baseline build to check it on processors that have AVX2.

#include <atomic>

class Avx2Choice {
public:
    bool useAvx2() const
    {
#if defined(__x86_64__) || defined(__i386__)
        static const bool have = __builtin_cpu_supports("avx2");
        return have && !m_baselineOnly.load(std::memory_order_relaxed);
#else
        return false;
#endif
    }
    void setBaselineOnly(bool on) { m_baselineOnly.store(on); }

private:
    std::atomic<bool> m_baselineOnly{false};
};
