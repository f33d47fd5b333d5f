// Test program: FileCopy's body with one platform call armed, so that a test
// can interrupt a copy at a named point or make one call fail.
//
//   filecopy_kill_driver kill OPERATION N [FileCopy arguments...]
//       the N-th call of OPERATION ends the process by SIGKILL
//   filecopy_kill_driver fail OPERATION N [FileCopy arguments...]
//       the N-th call of OPERATION fails with "permission denied"
#include <cstdlib>
#include <cstring>

#include "FileCopyTool.h"
#include "platform/fault_injection.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    const bool kill = std::strcmp(argv[1], "kill") == 0;
    const auto nth = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    for (int index = 0; index < static_cast<int>(PlatformOp::Count); ++index) {
        const auto op = static_cast<PlatformOp>(index);
        if (std::strcmp(PlatformOpName(op), argv[2]) == 0) {
            if (kill) {
                FaultInjection::ArmKill(op, nth);
            } else {
                FaultInjection::Arm(op, nth, kErrAccessDenied);
            }
            argv[3] = argv[0];
            return RunFileCopy(argc - 3, argv + 3);
        }
    }
    return 2;
}
