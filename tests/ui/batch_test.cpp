// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The dialog's batch commands end to end: file dialogs and message boxes answered by
// wxTEST_DIALOG, the output's bytes, the fields, the Cancel rules, every failure message,
// the current directory left alone, and a run stopped from its progress dialog.
#include "run_command.h"
#include "ui_driver.h"

#include <ip_address_ctrl.h>
#include <quarnel_dlg.h>
#include <resource.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#if defined(__WXMSW__)
#include <wx/msw/wrapwin.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace quarnel::test;
using quarnel::ui::CQuarnelDlg;
namespace fs = std::filesystem;

namespace {

const std::vector<Range> kRanges = {
    {Ip(1, 2, 3, 0), Ip(1, 2, 3, 255), kChina, kBeijing},
    {Ip(8, 8, 8, 0), Ip(8, 8, 8, 255), Gbk("美国"), Gbk("示例数据中心")},
};

wxString W(const fs::path& p) {
    return PathText(p);
}

// The batch output ends its lines as the platform's text files do.
#if defined(_WIN32)
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif
using OpenFile = wxExpectModal<wxFileDialog>;

// A dialog over a database folder (the current directory), with a second folder elsewhere
// for the batch files.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = std::make_unique<DbFolder>(kRanges);
        m_home = fs::current_path();
        m_dlg = new CQuarnelDlg();
        m_dlg->Show();
        ASSERT_TRUE(PollUntil([&] { return m_dlg->IsShownOnScreen(); }));
    }
    void TearDown() override {
        m_dlg->Destroy();
        Settle(20);
        m_db.reset();
    }
    wxString Field(int id) const { return dynamic_cast<wxTextCtrl*>(m_dlg->FindWindow(id))->GetValue(); }
    void ChooseInput(const fs::path& p) { wxTEST_DIALOG(m_dlg->OnChooseInput(), OpenFile(W(p))); }
    void ChooseOutput(const fs::path& p) { wxTEST_DIALOG(m_dlg->OnChooseOutput(), OpenFile(W(p))); }
    void PressBatch(const char* expectedMessage) {
        wxTEST_DIALOG(ClickOn(m_dlg->FindWindow(IDC_QUERY_BATCH)), ExpectMessage(expectedMessage));
    }

    std::unique_ptr<DbFolder> m_db;
    fs::path m_home;
    TempDir m_elsewhere;
    CQuarnelDlg* m_dlg = nullptr;
};

TEST_F(BatchTest, EmptyFieldsAskForBothFiles) {
    PressBatch("请选择输入输出文件");
    const fs::path input = m_elsewhere.Write("in.txt", std::string_view("1.2.3.4\n"));
    ChooseInput(input);
    PressBatch("请选择输入输出文件"); // the output is still missing
    EXPECT_EQ(Field(IDC_INPUT_PATH), W(input)) << "the field is unchanged";
}

TEST_F(BatchTest, ARunWritesEveryLineWithItsLocationAndEmptiesTheFields) {
    const fs::path input = m_elsewhere.Write("in.txt", std::string_view("1.2.3.4\n8.8.8.8\n\nbad\n1.2.3.9"));
    ChooseInput(input);
    EXPECT_EQ(Field(IDC_INPUT_PATH), W(input)) << "the input field shows the full path";
    EXPECT_EQ(fs::current_path(), m_home) << "choosing the input left the current directory alone";

    ChooseOutput(m_elsewhere.path() / "result"); // typed without extension
    const fs::path output = m_elsewhere.path() / "result.txt";
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "result.txt") << "the output field shows the bare name";
    ASSERT_TRUE(fs::exists(output)) << "choosing the output creates it at the chosen path, with .txt added";
    EXPECT_EQ(fs::file_size(output), 0u);
    EXPECT_EQ(fs::current_path(), m_home) << "choosing the output left the current directory alone";

    PressBatch("查询结束");
    EXPECT_EQ(ReadFile(output), "1.2.3.4" + kChina + kBeijing + kLineEnd + "8.8.8.8" + Gbk("美国") +
                                    Gbk("示例数据中心") + kLineEnd + "bad" + kFallback + kLineEnd + "1.2.3.9" + kChina +
                                    kBeijing + kLineEnd);
    // The same bytes as the command line's batch writes.
    const fs::path cliOutput = m_elsewhere.path() / "cli.txt";
    const CliResult cli =
        RunCommand({"batch", "--db", "qqwry.dat", "--encoding", "gbk", input.string(), cliOutput.string()});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(ReadFile(output), ReadFile(cliOutput)) << "the dialog and quarnel-cli batch differ";
    EXPECT_TRUE(Field(IDC_INPUT_PATH).empty());
    EXPECT_TRUE(Field(IDC_OUTPUT_PATH).empty());
    EXPECT_FALSE(fs::exists(m_home / "result.txt")) << "nothing is written into the current directory";
    PressBatch("请选择输入输出文件"); // the second press, with both fields emptied

    // The database is still found: a single lookup after all that.
    m_dlg->m_ipAddress->SetAddress(Ip(1, 2, 3, 4));
    m_dlg->OnQueryOne();
    EXPECT_EQ(m_dlg->m_listResults.GetItemText(0, 1), wxString::FromUTF8("中国北京市"));
}

TEST_F(BatchTest, CancelEmptiesTheOutputButLeavesTheInput) {
    const fs::path input = m_elsewhere.Write("in.txt", std::string_view("1.2.3.4\n"));
    ChooseInput(input);
    wxTEST_DIALOG(m_dlg->OnChooseInput(), OpenFile(wxString(), wxID_CANCEL));
    EXPECT_EQ(Field(IDC_INPUT_PATH), W(input)) << "Cancel in the open dialog changes nothing";

    ChooseOutput(m_elsewhere.path() / "out.txt");
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "out.txt");
    wxTEST_DIALOG(m_dlg->OnChooseOutput(), OpenFile(wxString(), wxID_CANCEL));
    EXPECT_TRUE(Field(IDC_OUTPUT_PATH).empty()) << "Cancel in the save dialog empties the output field";
    PressBatch("请选择输入输出文件");
}

TEST_F(BatchTest, ChoosingAnExistingOutputTruncatesIt) {
    const fs::path existing = m_elsewhere.Write("old.txt", std::string_view("old contents\n"));
    ChooseOutput(existing); // the save dialog itself asked before overwriting
    EXPECT_EQ(fs::file_size(existing), 0u);

    // With the extension added, the dialog asks about the name it then stands for.
    const fs::path other = m_elsewhere.Write("kept.txt", std::string_view("keep me\n"));
    wxTEST_DIALOG(m_dlg->OnChooseOutput(), OpenFile(W(m_elsewhere.path() / "kept")),
                  wxExpectModal<wxMessageDialog>(wxNO), OpenFile(wxString(), wxID_CANCEL));
    EXPECT_EQ(ReadFile(other), "keep me\n") << "No keeps the file";
    EXPECT_TRUE(Field(IDC_OUTPUT_PATH).empty());
    wxTEST_DIALOG(m_dlg->OnChooseOutput(), OpenFile(W(m_elsewhere.path() / "kept")),
                  wxExpectModal<wxMessageDialog>(wxYES));
    EXPECT_EQ(fs::file_size(other), 0u) << "Yes replaces it";
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "kept.txt");
}

// Every failure keeps both fields and says why; the output is never the database.
TEST_F(BatchTest, FailuresAreReportedAndKeepTheFields) {
    const fs::path input = m_elsewhere.Write("in.txt", std::string_view("1.2.3.4\n"));

    // The input vanished after it was chosen.
    const fs::path gone = m_elsewhere.Write("gone.txt", std::string_view("1.2.3.4\n"));
    ChooseInput(gone);
    ChooseOutput(m_elsewhere.path() / "out.txt");
    fs::remove(gone);
    wxTEST_DIALOG(m_dlg->OnQueryBatch(), ExpectMessage(wxString::FromUTF8("无法读取输入文件\n") + W(gone)));
    EXPECT_EQ(Field(IDC_INPUT_PATH), W(gone));
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "out.txt");

    // The output's folder vanished after it was chosen.
    ChooseInput(input);
    const fs::path sub = m_elsewhere.path() / "sub";
    fs::create_directory(sub);
    ChooseOutput(sub / "out.txt");
    fs::remove_all(sub);
    wxTEST_DIALOG(m_dlg->OnQueryBatch(), ExpectMessage(wxString::FromUTF8("无法写入输出文件\n") + W(sub / "out.txt")));
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "out.txt");

    // The input chosen after the output, as the same file.
    const fs::path same = m_elsewhere.path() / "same.txt";
    ChooseOutput(same);
    ChooseInput(same);
    wxTEST_DIALOG(m_dlg->OnQueryBatch(), ExpectMessage("输入文件和输出文件是同一个文件"));
    EXPECT_EQ(Field(IDC_INPUT_PATH), W(same));

    // Choosing the input or the database as the output is refused before anything is
    // truncated, and the field keeps its name.
    ChooseInput(input);
    wxTEST_DIALOG(m_dlg->OnChooseOutput(), OpenFile(W(input)), ExpectMessage("输入文件和输出文件是同一个文件"));
    EXPECT_EQ(ReadFile(input), "1.2.3.4\n");
    const std::string database = ReadFile(m_home / "qqwry.dat");
    wxTEST_DIALOG(m_dlg->OnChooseOutput(), OpenFile(W(m_home / "qqwry.dat")),
                  ExpectMessage("输出文件不能是数据库文件"));
    EXPECT_EQ(ReadFile(m_home / "qqwry.dat"), database);
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "same.txt");
}

// Names beyond the ANSI code page (Chinese under a Western one, and a character no code
// page has) reach their files: the dialog hands the batch run the names it was given.
TEST_F(BatchTest, FileNamesOutsideTheAnsiCodePageAreReadAndWritten) {
    const fs::path input = m_elsewhere.Write("地址 \u2713.txt", std::string_view("1.2.3.4\n"));
    const fs::path output = m_elsewhere.path() / fs::path(u8"结果 \u2713.txt");
    ChooseInput(input);
    ChooseOutput(output);
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), wxString::FromUTF8("结果 \u2713.txt"));
    ASSERT_TRUE(fs::exists(output)) << "choosing the output creates it under its own name";
    PressBatch("查询结束");
    EXPECT_EQ(ReadFile(output), "1.2.3.4" + kChina + kBeijing + kLineEnd);
}

// A long run shows its progress; its stop button ends the run, which says so and keeps
// what was written.
TEST_F(BatchTest, AStoppedRunSaysSoAndKeepsWhatWasWritten) {
    // Long enough that the run is still going when its dialog has come up and been
    // answered (a run on MSW is quick).
    constexpr int kLines = 400000;
    std::string lines;
    for (int i = 0; i < kLines; ++i)
        lines += "1.2.3." + std::to_string(i % 256) + "\n";
    const fs::path input = m_elsewhere.Write("big.txt", lines);
    const fs::path output = m_elsewhere.path() / "big-out.txt";
    ChooseInput(input);
    ChooseOutput(output);
    m_dlg->SetProgressDelay(0);

    // The progress dialog's button is pressed as soon as the dialog shows.
    bool sawProgress = false;
#if defined(__WXMSW__)
    // While the run goes, the progress dialog lets only input and drawing through (no
    // timer fires), so a thread watches for it and posts its button's command. It is the
    // system's task dialog where there is one (button IDCANCEL), else wx's own.
    std::atomic<bool> watching{true};
    std::atomic<bool> posted{false};
    std::thread watcher([&] {
        while (watching && !posted) {
            if (const HWND progress = ::FindWindowW(nullptr, L"批量查询")) {
                for (const int id : {IDCANCEL, static_cast<int>(wxID_CANCEL)}) {
                    if (const HWND stop = ::GetDlgItem(progress, id); stop && !posted) {
                        ::PostMessageW(progress, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                       reinterpret_cast<LPARAM>(stop));
                        posted = true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    wxTEST_DIALOG(m_dlg->OnQueryBatch(), ExpectMessage("查询已停止，已写入的结果留在输出文件中"));
    watching = false;
    watcher.join();
    sawProgress = posted;
#else
    wxTimer stopper;
    stopper.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(w);
            if (!progress || !progress->IsShown())
                continue;
            sawProgress = true;
            if (auto* stop = dynamic_cast<wxButton*>(progress->FindWindow(wxID_CANCEL))) {
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(stop);
                stop->ProcessWindowEvent(click);
                stopper.Stop();
            }
        }
    });
    stopper.Start(20);
    wxTEST_DIALOG(m_dlg->OnQueryBatch(), ExpectMessage("查询已停止，已写入的结果留在输出文件中"));
    stopper.Stop();
#endif
    EXPECT_TRUE(sawProgress) << "the progress dialog never showed";
    const std::string written = ReadFile(output);
    const auto count = std::count(written.begin(), written.end(), '\n');
    EXPECT_GT(count, 0) << "what was written before the stop is kept";
    EXPECT_LT(count, kLines) << "the run stopped before the end";
    EXPECT_EQ(written.substr(0, 7 + kChina.size() + kBeijing.size() + kLineEnd.size()),
              "1.2.3.0" + kChina + kBeijing + kLineEnd);
    EXPECT_EQ(Field(IDC_INPUT_PATH), W(input)) << "a stopped run keeps the fields";
    EXPECT_EQ(Field(IDC_OUTPUT_PATH), "big-out.txt");
}

} // namespace
