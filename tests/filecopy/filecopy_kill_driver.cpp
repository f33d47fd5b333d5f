// Test program: FileCopy's body with one platform call armed to end the
// process by SIGKILL, so that a test can interrupt a copy at a named point.
//
//   filecopy_kill_driver OPERATION N [FileCopy arguments...]
#include <cstdlib>
#include <cstring>

#include "FileCopyTool.h"
#include "platform/fault_injection.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    for (int op = 0; op < static_cast<int>(PlatformOp::Count); ++op) {
        if (std::strcmp(PlatformOpName(static_cast<PlatformOp>(op)), argv[1]) == 0) {
            FaultInjection::ArmKill(static_cast<PlatformOp>(op),
                                    static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
            argv[2] = argv[0];
            return RunFileCopy(argc - 2, argv + 2);
        }
    }
    return 2;
}
