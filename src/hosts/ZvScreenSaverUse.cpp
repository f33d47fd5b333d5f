#include "hosts/ZvScreenSaverUse.h"

#include "hosts/ZvHostChoice.h"

ZvUseOutcome ZvScreenSaverUse::Use(const ZvScreenSaverHost::Module& module,
                                   ZvScreenSaverHost::Scope scope, const ZvHostEnvironment& env) {
    const auto host = ZvHostChoice::ForSession(env);
    return UseWith(host.get(), module, scope, env);
}

ZvUseOutcome ZvScreenSaverUse::UseWith(ZvScreenSaverHost* host,
                                       const ZvScreenSaverHost::Module& module,
                                       ZvScreenSaverHost::Scope scope,
                                       const ZvHostEnvironment& env) {
    using Status = ZvScreenSaverHost::Status;
    ZvUseOutcome outcome;
    if (host == nullptr) {
        outcome.kind = ZvUseOutcome::Kind::kNoHost;
        return outcome;
    }
    outcome.host = host->Name();
    auto result = host->Register(module, scope, env);
    if (result.Ok()) {
        result = host->MakeCurrent(module, env);
    }
    outcome.kind = result.Ok()                             ? ZvUseOutcome::Kind::kMadeCurrent
                   : result.status == Status::kNotPossible ? ZvUseOutcome::Kind::kNotPossible
                                                           : ZvUseOutcome::Kind::kFailed;
    outcome.reason = result.reason;
    return outcome;
}

std::vector<std::string> ZvScreenSaverUse::Forget(const ZvScreenSaverHost::Module& module,
                                                  const ZvHostEnvironment& env) {
    std::vector<std::string> lines;
    for (const auto kind : ZvHostChoice::kAll) {
        const auto host = ZvHostChoice::Make(kind);
        const auto result = host->Undo(module, env);
        if (result.status == ZvScreenSaverHost::Status::kDone) {
            lines.push_back(std::string(host->Name()) + ": registration undone");
        } else if (!result.Ok()) {
            lines.push_back(std::string(host->Name()) + ": " + result.reason);
        }
    }
    return lines;
}
