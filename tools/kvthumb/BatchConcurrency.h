// How many threads libvips may run for each worker of kvthumb batch.
//
// libvips' thread pool belongs to the process, and each pipeline it runs
// takes as many threads as the process has cores unless VIPS_CONCURRENCY
// says otherwise. N batch workers each running a pipeline would then keep
// N x C threads busy on C cores. Sharing the cores out (about C / N threads
// each, at least one) keeps the total near C.
#pragma once

#include <cstdlib>
#include <string>

// The value to give VIPS_CONCURRENCY for uJobs workers on uCores cores, or
// an empty string to leave the environment as it is: with one worker
// (libvips' own default is right), or when the user already chose a value
// libvips honours (a text that starts with a positive number; anything else
// libvips ignores, so it is replaced). pszUserValue is the variable's
// current value, or null.
inline std::string VipsConcurrencyFor(unsigned uCores, unsigned uJobs, const char* pszUserValue) {
  if (pszUserValue && std::atoi(pszUserValue) > 0) return {};
  if (uJobs <= 1) return {};
  const unsigned uCoresKnown = uCores ? uCores : 1;
  // The nearest whole share: a share that is a little too large costs less
  // than a core left idle, since workers also wait for files.
  const unsigned uShare = (uCoresKnown + uJobs / 2) / uJobs;
  return std::to_string(uShare ? uShare : 1);
}
