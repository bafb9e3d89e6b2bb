/*
 * Runs one request from scene to finished files. RunView stages the output names, checks the
 * folder and the scene, loads the panorama, and then has RenderOne aim, render, pick and write
 * each view of the turn. The views go to staged files that are committed together after the last
 * one succeeds, so a failure part of the way through leaves no partial turn. Panorama, current
 * view, image and staged files sit in one ViewRun, whose destructor cleans up on every return.
 */
#include "tools/orb-view/view_run.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/cli_support/command_line.h"
#include "tools/cli_support/file_checks.h"
#include "tools/cli_support/staged_files.h"

namespace {

// What a run holds; released by ~ViewRun whatever happened.
struct ViewRun {
    SvrHandle panorama = nullptr;
    SvrHandle view = nullptr;
    SvrImageInfo *image = nullptr;
    StagedFiles files;

    ViewRun() = default;
    ViewRun(const ViewRun &) = delete;
    ViewRun &operator=(const ViewRun &) = delete;
    // Runs after success as well as failure. The view is destroyed before the panorama it was made
    // from.
    ~ViewRun()
    {
        AbandonStagedFiles(&files);
        ReleaseImage(&image);
        if (view != nullptr)
            SvrDestroyView(view);
        if (panorama != nullptr)
            SvrDestroyPanorama(panorama);
    }
};

int Fail(const std::string &file, const std::string &reason)
{
    std::fprintf(stderr, "orb-view: %s: %s\n", file.c_str(), reason.c_str());
    return kExitFailed;
}

std::vector<std::string> OutputPaths(const ViewRequest &request)
{
    std::vector<std::string> paths;
    // With no output the list stays empty. Names are numbered from 1, while RenderOne counts views
    // from 0.
    if (!request.output.empty())
        for (int k = 1; k <= request.nTurn; ++k)
            paths.push_back(NumberedPath(request.output, k, request.nTurn));
    return paths;
}

std::string StatusReason(const char *what, int status)
{
    return std::string(what) + " (status " + std::to_string(svr_status_byte(status)) + ")";
}

// Renders view k of the turn into run->image, picks when asked and writes
// the staged file. Returns 0 or the exit status after saying why.
int RenderOne(const ViewRequest &request, int k, ViewRun *run)
{
    ViewAim aim = request.aim;
    // Spreads the views evenly over the scene's extent: with 360 degrees and nTurn 4, k = 0 to 3
    // adds 0, 90, 180 and 270; a 180-degree partial cylinder would step by 45. The product is a
    // float before the division, so no fraction is lost.
    aim.fAzimuth += SceneExtent(run->panorama) * static_cast<float>(k) / request.nTurn;
    // The previous view and image are released before their pointers are overwritten. AimView sets
    // the view to null when it fails, so the destructor doesn't destroy the old one a second time.
    if (run->view != nullptr)
        SvrDestroyView(run->view);
    ReleaseImage(&run->image);
    int status = AimView(run->panorama, aim, &run->view);
    if (status == 0)
        status = RenderView(run->panorama, run->view, aim, request.bAntiAlias, &run->image);
    if (status != 0)
        return Fail(request.scene, StatusReason("the view cannot be rendered", status));
    if (request.bPick) {
        // The pick uses the same aim as the render and comes after it, because rendering may
        // correct the view.
        int number = 0;
        std::string text;
        status = PickAt(run->panorama, run->view, aim, request.nPickX, request.nPickY, &number,
                        &text);
        if (status != 0)
            return Fail(request.scene, StatusReason("the point cannot be picked", status));
        std::printf("%d%s%s\n", number, text.empty() ? "" : " ", text.c_str());
    }
    if (request.output.empty())
        return 0;
    const size_t index = static_cast<size_t>(k);
    if (WriteViewFile(*run->image, run->files.staged[index], request.kind) != 0)
        return Fail(run->files.targets[index], "not written");
    // Set only once the writer has succeeded, so a file that failed is never marked as written.
    run->files.written[index] = true;
    return 0;
}

} // namespace

int RunView(const ViewRequest &request)
{
    ViewRun run;
    run.files = StageFiles(OutputPaths(request));
    if (!request.output.empty()) {
        // The folder and the scene are checked before the load, so a bad path is reported before
        // any rendering work.
        const int error = CheckOutputFolder(request.output);
        if (error != 0)
            return Fail(request.output, std::string("cannot be written: ") + std::strerror(error));
    }
    if (std::string why; !CheckReadable(request.scene, &why))
        return Fail(request.scene, why);
    const int status = LoadScene(request.scene, request.bOctahedral ? 1 : 0, &run.panorama);
    if (status != 0)
        return Fail(request.scene, StatusReason(SceneStatusText(status, request.scene), status));
    // The first failing view ends the run; RenderOne has already printed the reason.
    for (int k = 0; k < request.nTurn; ++k) {
        const int failed = RenderOne(request, k, &run);
        if (failed != 0)
            return failed;
    }
    const int error = CommitStagedFiles(&run.files);
    if (error != 0)
        return Fail(request.output, std::strerror(error));
    // Names are printed only after the commit, so each listed file is in place under its final
    // name.
    for (const std::string &path : run.files.targets)
        std::printf("%s\n", path.c_str());
    return 0;
}
