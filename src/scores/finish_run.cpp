/*
 * Carries a finished run from the window's captions into the score list and then to disk. The
 * score text is made once and serves both the comparison with the last entry and the new entry.
 * Window and list are brought up to date before the save, so a failed save leaves the new entry in
 * place and Start visible.
 */
#include "scores/finish_run.h"

#include "brick/brick_link.h"
#include "common/error_record.h"
#include "common/message_box.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace korvalo {

void FinishRun(const FinishControls& controls, BrickLink& brickLink, MessageBox& messages,
               const QString& programFolder)
{
    brickLink.SendCommand(QStringLiteral("out 1,7"), 2, 0);

    const QString text =
        scoreText(scoreFromCaptions(controls.LblTijd->text(), controls.LblPunt->text()));

    // Asked before addEntry, while the list still ends with an earlier run: "042" beats an entry
    // that starts with "050", but an equal "042" does not.
    if (beatsLastEntry(text, lastEntry(controls.List1)))
        messages.show(QStringLiteral("gefeliciteerd je bent de nieuwe topscorer"));

    addEntry(controls.List1, ScoreEntry(text, controls.Text3->text(), controls.Text4->text(),
                                        controls.Text5->text()));
    controls.TmrRefresh->stop();
    controls.CmdStart->show();

    try {
        SaveScores(controls.List1, programFolder);
    } catch (const Failure& failure) {
        // The tick that ran the finish drops the failure; without this box a lost result would
        // go unnoticed.
        messages.show(QStringLiteral("The top scores could not be saved.\n\n%1\n\n"
                                     "The new score stays in the list and is saved again after "
                                     "the next finished run.")
                          .arg(failure.record().description));
        throw;
    }
}

}  // namespace korvalo
