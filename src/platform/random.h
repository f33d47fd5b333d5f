// The process-wide pseudo-random generator, seeded from the system.
#pragma once

#include "platform/types.h"

// Seeds std::rand's generator once from the system's random source
// (getrandom), so that names made from rand() (temporary folders, archive
// keys) differ from run to run and cannot be guessed. Programs call it once
// at start. Answers 0, or a status when the system gave no random bytes; the
// generator is then left as it was. Can be made to fail by FaultInjection
// under PlatformOp::SeedRandomFromSystem.
OSErr SeedRandomFromSystem();
