/*
 * Ctrl-C (SIGINT). The handler only sets a lock-free atomic flag; the run
 * reads it between its steps, and while AutoStitch works the thread waiting
 * for the worker turns it into the worker's stop request.
 */
#ifndef TOOLS_ORB_STITCH_INTERRUPT_H
#define TOOLS_ORB_STITCH_INTERRUPT_H

// Installs the handler; false when it could not be installed.
bool CatchInterrupt();

// True once SIGINT has arrived.
bool Interrupted();

#endif
