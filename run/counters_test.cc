/*
 * Checks that a label follows its counter between singular and plural, once with a message file
 * that holds the singular and once without. Each round builds a message file in a scratch
 * directory, installs it through the global pmessages and reads the shown texts from a recording
 * UI.
 */
#include "run/counters.h"

#include <gtest/gtest.h>

#include <string>

#include "msgfile/message_ids.h"
#include "msgfile/message_writer.h"
#include "msgfile/messages.h"
#include "tests/support/recording_ui.h"
#include "tests/support/scratch_dir.h"

namespace {

// The label of a counter follows its number: the singular message while it
// shows 1, where the message file holds one.
TEST(Counters, LabelIsSingularForOneWhereTheMessageFileHasIt) {
  for (bool has_singular : {true, false}) {
    SCOPED_TRACE(has_singular ? "with the singular" : "an older message file");
    ScratchDir dir;
    MessageFileContents c;
    // Message numbers index this vector, so it has to reach the highest number set here.
    c.own.assign(kMsgFilePassedOver + 1, "");
    c.own[kMsgFilesPassedOver] = "Files passed over";
    if (has_singular) c.own[kMsgFilePassedOver] = "File passed over";
    c.shared = {""};
    dir.Write("MESSAGES.DRV", BuildMessageFile(c));
    Messages* messages =
        new (MEMORY_FAR) Messages(dir.Native("MESSAGES.DRV").c_str(), MESSAGES_SECTION_SN, 50, nullptr, 0);
    ASSERT_EQ(messages->status, 0);
    Messages* saved = pmessages;
    pmessages = messages;
    RecordingUi ui;
    SetActiveUi(&ui);

    SetCounterLabel(IDC_COUNTER2, IDC_LABEL2, kMsgFilesPassedOver, kMsgFilePassedOver);
    EXPECT_EQ(ui.texts[IDC_LABEL2], "Files passed over");
    // The value 1 comes twice, so the change from plural to singular is also tried after a change
    // back. 11 stays plural although it ends in 1.
    const struct {
      unsigned long value;
      const char* label;
    } steps[] = {{0, "Files passed over"},
                 {1, "File passed over"},
                 {2, "Files passed over"},
                 {1, "File passed over"},
                 {11, "Files passed over"}};
    for (const auto& s : steps) {
      ShowCounter(IDC_COUNTER2, s.value);
      EXPECT_EQ(ui.texts[IDC_COUNTER2], std::to_string(s.value));
      EXPECT_EQ(ui.texts[IDC_LABEL2], has_singular ? s.label : "Files passed over") << s.value;
    }
    // The other counter's label is left alone.
    ShowCounter(IDC_COUNTER1, 1);
    EXPECT_EQ(ui.texts.count(IDC_LABEL1), 0u);

    // Both globals are put back before the objects they point to are gone: ui at the end of the
    // round, messages at the delete.
    SetActiveUi(nullptr);
    pmessages = saved;
    delete messages;
  }
}

}  // namespace
