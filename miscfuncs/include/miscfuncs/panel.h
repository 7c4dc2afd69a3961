// The progress and abort panel of a running conversion, one per process, shown through
// the panel host (testing.h); none without an application window.
#pragma once
#include <cstdint>

extern "C" {

// Makes the panel record (only with an application window and no panel yet). A delay of
// 0 shows it at once; 1-999 counts as 1000 ms; the panel is shown later by the abort
// check while the percentage is below the threshold (or past the end).
void LwMakeAbortDlgBox(const char* title, const char* status, int32_t documentTotal, int32_t systemModal,
                       int32_t abortButton, int32_t delayMs, int32_t thresholdPercent);
// Frees the panel and clears the status line; 1 unless the user aborted.
int32_t LwEndAbortDlgBox(void);
void LwSetDocumentName(const char* name, int32_t keepCounter);
void LwSetTotalDoc(int32_t total);
void LwSetDiskFree(const char* text);
void LwSetPathCount(int32_t index, int32_t count);
void LwPauseAbortPanel(void);
void LwRestartAbortPanel(void);
void LwStopAbortPanel(void);
void LwStartAbortPanel(void);
void LwWaitAbortDlg(int32_t mode);
int32_t LwIsSysModal(void);
// The panel's own abort check (Ci_CheckAbortPanel without a slot 8).
int32_t LwCheckAbortPanel(int32_t position, int32_t total);

}  // extern "C"
