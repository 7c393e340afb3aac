#pragma once

#include <QString>

// Where the error report says a failure happened: the location text of a handler, such as
// "in Tallowmere11/7/2013.Form1.PushButton2_Click ", and the numbers of its statements.
// Users quote both when they write in, so they stay exactly as they have always been,
// whatever the code that runs a handler is called today. This is the one table of them.
struct ErrorSite {
    const char* module;
    const char* handler;

    // "in Tallowmere11/7/2013.<module>.<handler> "
    QString location() const;
};

namespace ErrorSites
{

// "Add Text File(s)"
struct AddFiles {
    static constexpr ErrorSite site{"Form1", "PushButton1_Click"};
    enum Statement : int { ShowDialog = 108, AddTheFile = 118, AddEachFile = 132 };
};

// "Start Replacing": the run
struct StartReplacing {
    static constexpr ErrorSite site{"Form1", "PushButton2_Click"};
    enum Statement : int {
        ClearResults = 100,
        ShowBusyPointer = 102,
        CheckFiles = 104,
        CheckFindTexts = 106,
        ClearResultRows = 110,
        YieldBeforeFile = 114,
        YieldAfterPath = 118,
        CheckFileSize = 120,
        ProcessFile = 122,
        Cancel = 124,
        PreviewFirstResult = 128,
        ShowResultsWindow = 130,
        HideMainWindow = 132,
        SayFindTextsEmpty = 136,
        SayNoFiles = 138,
        ShowNormalPointer = 140,
    };
};

// "Clear List"
struct ClearFileList {
    static constexpr ErrorSite site{"Form1", "PushButton3_Click"};
    enum Statement : int { Clear = 100 };
};

// "Add 1 Set"
struct AddSet {
    static constexpr ErrorSite site{"Form1", "PushButton4_Click"};
    enum Statement : int {
        ShowDialog = 104,
        CheckAccepted = 106,
        AppendSets = 114,
    };
};

// "Add All Text File(s) In Folder"
struct AddFolder {
    static constexpr ErrorSite site{"Form1", "PushButton5_Click"};
    enum Statement : int {
        BrowseFolder = 100,
        ShowBusyPointer = 104,
        AddFolderFiles = 108,
        ShowNormalPointer = 126,
    };
};

// "Delete Selected Set"
struct DeleteSelectedSet {
    static constexpr ErrorSite site{"Form1", "PushButton6_Click"};
    enum Statement : int { RemoveSelected = 102 };
};

// "Load Sets From File"
struct LoadSets {
    static constexpr ErrorSite site{"Form1", "PushButton7_Click"};
    enum Statement : int {
        ShowDialog = 106,
        AskSeparator = 114,
        LoadTheFile = 118,
        AskSeparatorOfEach = 132,
        LoadEachFile = 136,
    };
};

// "Save Sets To File"
struct SaveSets {
    static constexpr ErrorSite site{"Form1", "PushButton8_Click"};
    enum Statement : int { ShowDialog = 106, SaveTheFile = 112 };
};

// "Clear All Sets"
struct ClearSets {
    static constexpr ErrorSite site{"Form1", "PushButton9_Click"};
    enum Statement : int { Clear = 100 };
};

// "Help"
struct ShowHelp {
    static constexpr ErrorSite site{"Form1", "PushButton10_Click"};
    enum Statement : int { ShowHelpBox = 100 };
};

// "Load Sample/Example Files"
struct LoadSamples {
    static constexpr ErrorSite site{"Form1", "PushButton11_Click"};
    enum Statement : int {
        ListSamples = 100,
        AddSample = 104,
        AskToOpenFolder = 106,
        OpenFolder = 108,
        AddSampleSet = 110,
    };
};

// "Keep Only Files Matching...", "Leave Out Files Matching..." and "Leave Out Files Git
// Ignores" in the file list's context menu
struct FilterFiles {
    static constexpr ErrorSite site{"Form1", "FileListFilter_Click"};
    enum Statement : int { AskPatterns = 100, LeaveOutFiles = 104, SayHowMany = 108 };
};

// Ctrl+Z, "Undo Last Save", in the main window
struct UndoLastSave {
    static constexpr ErrorSite site{"Form1", "UndoLastSave_Click"};
    enum Statement : int { FindLastSave = 100, RestoreFiles = 106 };
};

// Ctrl+Shift+Z or Ctrl+Y, "Redo Last Undo", in the main window
struct RedoLastUndo {
    static constexpr ErrorSite site{"Form1", "RedoLastUndo_Click"};
    enum Statement : int { FindLastUndo = 100, RestoreFiles = 106 };
};

// OK in the Add Set dialog
struct AddSetDialogOk {
    static constexpr ErrorSite site{"Form2", "PushButton1_Click"};
    enum Statement : int {
        ReadFindTexts = 100,
        ReadReplaceTexts = 102,
        CheckTexts = 108,
        RefuseWithReplaceTexts = 114,
        RefuseWithoutReplaceTexts = 120,
    };
};

// Cancel in the Add Set dialog
struct AddSetDialogCancel {
    static constexpr ErrorSite site{"Form2", "PushButton2_Click"};
    enum Statement : int { Close = 104 };
};

// "Save Results"
struct SaveResults {
    static constexpr ErrorSite site{"Form3", "PushButton6_Click"};
    enum Statement : int { ChooseResults = 106, SaveEachResult = 108, SayDone = 112 };
};

// "< Back"
struct GoBack {
    static constexpr ErrorSite site{"Form3", "PushButton8_Click"};
    enum Statement : int { ShowMainWindow = 112, HideResultsWindow = 114 };
};

// The work on one file of a run
struct ProcessFile {
    static constexpr ErrorSite site{"ReplaceText", "ReplaceTextInFile2"};
    enum Statement : int {
        ReadFile = 100,
        LogMatch = 110,
        LogNoMatch = 112,
        Replace = 114,
        AddResult = 118,
    };
};

} // namespace ErrorSites
