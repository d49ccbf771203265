// The updater: the main menu's "update" button asks the update web server for
// "/version"; when its "version=" number is above this build's (buildNumber),
// "/patch.exe" is downloaded into the working directory as "patch.exe". The
// file is only saved, never opened or run.
//
// The server is settings.updateServer ("UPDATESERVER" in etc/tov.conf): a host
// name or host:port (plain HTTP, port 80 by default), or the same behind
// "http://" or "https://". Redirects are followed (at most 5, HTTP and HTTPS
// only).
//
// Both transfers block the game: the frame loop does not advance while they
// run, but the notice panel ("checking for updates", "downloading patch: %i%%")
// is redrawn from the transfer's progress, at most as often as keeps the
// drawing under a twelfth of the time. A server that stops answering ends the
// transfer after updateStallTimeout seconds with "update server not
// answering".
//
// The download goes to "patch.exe.part" beside "patch.exe" and replaces
// "patch.exe" only when the server answered 200 and every announced byte
// arrived; any failure removes the partial file and leaves an earlier
// "patch.exe" as it was.
#pragma once
#include <cstdint>

// Limits. The time-outs are whole seconds; the tests lower them.
extern long updateConnectTimeout;   // to connect to the server (10)
extern long updateStallTimeout;     // without a byte arriving, once connected (20)
extern int64_t updatePatchLimit;    // the largest patch accepted (512 MB)

// The server last asked: settings.updateServer, copied at every check.
extern char updateServerAddress[180];

// What the last check and download saw, for the console, the tests and the
// benchmark.
struct UpdaterReport {
    int newBuild;            // the server's build number (0: none found)
    int httpStatus;          // the final answer's status of the last transfer (0: none)
    int64_t bytes;           // body bytes received by the last transfer
    int redraws;             // notice redraws made from the download's progress
    double redrawSeconds;    // time spent in those redraws
    double transferSeconds;  // the last transfer from start to end
};
extern UpdaterReport updaterReport;

// The callback of the "update" button.
void checkForUpdate();
// Called by checkForUpdate when the server has a newer build.
void downloadUpdate();
