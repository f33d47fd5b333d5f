// MyUnattended: the installer without any window.
//
// --unattended runs the same checks (the module's requirement, the licence)
// and the same worker, with the same privileged path, as the wizard, under a
// QCoreApplication: no Qt platform plug-in and no display are needed, and no
// widget is made. On a terminal it redraws one progress line; a failure's
// reason goes to standard error with the path of the run's log. SIGINT,
// SIGTERM and SIGHUP stop the worker at its next safe point (exit status 3).
//
// --show-license prints the bundle's licence (EULA.rtf, or EULA_<language>.rtf
// for the user's language, see MyLocalizedResource) as plain text, read by
// the same RTF reader as the licence page.
#pragma once

struct MyCommandLine;

class MyUnattended {
  public:
    // Both answer the program's exit status (MyExitStatus).
    static int Install(const MyCommandLine& options, int argc, char** argv);
    static int ShowLicense();
};
