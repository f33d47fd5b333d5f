/* A stand-in for pkexec, for the privileged end-to-end test only: the test
 * installs it set-user-ID root and bind-mounts it over /usr/bin/pkexec inside
 * a private mount namespace, never on the real system.
 *
 * Like pkexec it is asked to run a program with its arguments as root and
 * waits while "the prompt" is up: it writes its arguments (each followed by a
 * NUL) to $ZV_PKEXEC_CONTROL/args, then waits for the file
 * $ZV_PKEXEC_CONTROL/go, which holds the answer:
 *   grant    become root entirely, clear the environment (PATH, and
 *            PKEXEC_UID naming the user who asked, as pkexec sets it) and
 *            run the program;
 *   dismiss  exit 126 (the prompt was dismissed);
 *   refuse   exit 127 (the right was refused);
 *   noagent  exit 127 with pkexec's words for a polkit service that cannot
 *            be reached.
 * Without a go file within 120 seconds it exits 127. */
#define _GNU_SOURCE
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int WriteArgs(const char* control, int argc, char** argv) {
    char path[4096], final[4096];
    snprintf(path, sizeof path, "%s/args.part", control);
    snprintf(final, sizeof final, "%s/args", control);
    FILE* file = fopen(path, "w");
    if (file == NULL) {
        return -1;
    }
    for (int i = 1; i < argc; ++i) {
        fwrite(argv[i], 1, strlen(argv[i]) + 1, file);
    }
    if (fclose(file) != 0) {
        return -1;
    }
    return rename(path, final);
}

/* The answer in the go file, or an empty string while there is none. */
static void ReadAnswer(const char* control, char* answer, size_t size) {
    char path[4096];
    snprintf(path, sizeof path, "%s/go", control);
    answer[0] = '\0';
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        return;
    }
    if (fgets(answer, (int)size, file) == NULL) {
        answer[0] = '\0';
    }
    fclose(file);
    answer[strcspn(answer, "\n")] = '\0';
}

int main(int argc, char** argv) {
    const char* control = getenv("ZV_PKEXEC_CONTROL");
    if (control == NULL || argc < 2 || argv[1][0] != '/' || strlen(control) > 1000) {
        fputs("pkexec stand-in: no control folder or no absolute program\n", stderr);
        return 127;
    }
    if (WriteArgs(control, argc, argv) != 0) {
        perror("pkexec stand-in: args");
        return 127;
    }
    char answer[64] = "";
    const struct timespec tick = {0, 50 * 1000 * 1000};
    for (int i = 0; i < 2400 && answer[0] == '\0'; ++i) {
        nanosleep(&tick, NULL);
        ReadAnswer(control, answer, sizeof answer);
    }
    if (strcmp(answer, "dismiss") == 0) {
        fputs("Error executing command as another user: Request dismissed\n", stderr);
        return 126;
    }
    if (strcmp(answer, "noagent") == 0) {
        fputs(
            "Error getting authority: Error initializing authority: Could not connect: "
            "No such file or directory\n",
            stderr);
        return 127;
    }
    if (strcmp(answer, "grant") != 0) {
        fputs("Error executing command as another user: Not authorized\n", stderr);
        return 127;
    }
    char caller[32];
    snprintf(caller, sizeof caller, "%u", (unsigned)getuid());
    if (setgroups(0, NULL) != 0 || setgid(0) != 0 || setuid(0) != 0) {
        perror("pkexec stand-in: becoming root");
        return 127;
    }
    if (clearenv() != 0 || setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1) != 0 ||
        setenv("PKEXEC_UID", caller, 1) != 0) {
        return 127;
    }
    execv(argv[1], argv + 1);
    perror("pkexec stand-in: exec");
    return 127;
}
