/*
 * The desktop program: its entry, the main window and the action
 * dispatcher through which every command runs.
 *
 * StitchdeskMain is the whole run: start-up, the message loop, shutdown.
 * Tests drive the same steps one at a time: DeskStartUp, then messages
 * posted to the main window and pumped, then DeskRunLoop and DeskShutDown.
 */
#ifndef EDITOR_UI_DESK_H
#define EDITOR_UI_DESK_H

#include <cstdint>

#include "editor/ui/desk_context.h"
#include "platform/file_drop.h"

// Action codes of PerformAction.
enum DeskAction {
    kActExit = 64,
    kActKeepLevel = 144,
    kActRenderFlag = 176,
    kActHome = 192,
    kActLevel = 208,
    kActCloseProject = 1040,
    kActImportSides = 1078,
    kActLoadEditList = 1120,
    kActSaveEditList = 1136,
    kActBuildAndSave = 1168,
    kActBlend = 1200,
    kActBalanceDialog = 1216,
    kActStitchDialog = 1232,
    kActEditWindow = 1296,
    kActThumbnails = 1312,
    kActUndo = 1392,
    kActRedo = 1408,
    kActCopy = 1536,
    kActPaste = 1552,
    kActSceneDialog = 1568,
    kActSidesDialog = 1616,
    kActPanoDialog = 1632
};

// The program: returns the quit message's code, 0 when a window could not
// be made, -1 when the user cancelled the choice that follows an unreadable
// control file.
int StitchdeskMain(int argc, char **argv);

// Start-up up to the message loop. Returns 0 with *desk set, or the code
// the program ends with (*desk null, everything released).
int DeskStartUp(int argc, char **argv, DeskContext **desk);

// The message loop: returns the quit message's code.
int DeskRunLoop(DeskContext *desk);

// What follows the loop: the windows destroyed, the record freed.
void DeskShutDown(DeskContext *desk);

// Runs action code; 0 when the record or its main window is missing, else 1.
int PerformAction(DeskContext *desk, int code);

// Enables the five buttons as the project allows.
void RefreshButtons(DeskContext *desk);

// The main window's procedure.
intptr_t MainWindowProc(const PlatMessage *message);

// Projects (opening, importing, closing).
int OpenControlFile(DeskContext *desk, int type);
void CloseProject(DeskContext *desk);
void OpenFileArguments(DeskContext *desk, int count, char **names);
void ImportSideImages(DeskContext *desk);
// The names of a drop (platform/file_drop.h), in order; the drop is
// finished afterwards.
void OpenDroppedFiles(DeskContext *desk, PlatDrop drop);

// 1 when two version labels agree up to their last ".", else 0.
int VersionsAgree(const char *a, const char *b);

// Counts of the project's images.
int ImageCount(const DeskContext *desk);

// The rebuild of the project host: the build, the seam blend when bBlend is
// set, the colours handed to the display.
void ConnectRebuild(DeskContext *desk);

#endif
