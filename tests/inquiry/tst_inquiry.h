/*
 * Declares two Qt Test fixtures, one for the patient list model by itself and one for the inquiry
 * window together with its database helper and scripted message boxes. Qt Test finds the private
 * slots through the meta-object and runs them in turn. A slot ending in _data fills a table whose
 * rows feed the slot of the same name without that ending, so the two names must stay in step. The
 * model fixture holds no members, while the window tests share the ones at the end of their class.
 */
#pragma once

#include "InquiryFakes.h"
#include "ScriptedMessageBoxes.h"

#include <QObject>
#include <functional>
#include <memory>

namespace lab {
class frmPatientResultInquiry;
}
class QLineEdit;

class PatientListModelTest : public QObject {
    Q_OBJECT
private slots:
    void iconRule_data();
    void iconRule();
    void compareText_data();
    void compareText();
    void itemModelTester();
    void loadMapsColumnsAndNulls();
    void sortIsStableAndFlips();
    void sortKeepsPersistentRows();
    void loadUsesCurrentSortAndReportsProgress();
    void sortMatchesPlainComparison();
};

class InquiryWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again around each
    // data row, so both run many times in one pass.
    void init();
    void cleanup();

    // state, lifecycle, public members
    void validStartsFalseAndStaysTrue();
    void loadsFromDesignValues_data();
    void loadsFromDesignValues();
    void storedOnlyMembersChangeNothing();
    void closing_data();
    void closing();

    // search panel
    void accessKeysAndTabOrder();
    void focusEmptiesEveryBox();
    void typedAndPastedText_data();
    void typedAndPastedText();
    void emptyCriteriaWarning_data();
    void emptyCriteriaWarning();
    void patientTypeClick();

    // loading
    void criteriaSent_data();
    void criteriaSent();
    void searchWithoutRows();
    void searchWithRows();
    void rowsAndIcons();
    void loadFailure_data();
    void loadFailure();

    // sorting
    void sorting_data();
    void sorting();
    void sortKeptAcrossSearch();

    // opening results
    void openResults_data();
    void openResults();
    void pickerMode();
    void secondPatient();
    void doubleClickOnEmptyList_data();
    void doubleClickOnEmptyList();
    void rowsWithoutSelection();
    void openResultsFailures_data();
    void openResultsFailures();
    void patientInfoLookup();

    // logbooks and request form
    void crossmatchLogbook();
    void patientLogbook_data();
    void patientLogbook();
    void patientLogbookCancelled();
    void logbookFailure();
    void rightClick_data();
    void rightClick();
    void requestFormHandOff();

    // layout
    void designGeometry_data();
    void designGeometry();
    void splitterDrag_data();
    void splitterDrag();
    void narrowWindow();

private:
    void open(const QString& mode = QString(), bool examMode = false);
    QLineEdit* box(int index) const;
    void typeInto(int index, const QString& text);
    void search(int index, const QString& text);
    QStringList listColumn(int column) const;
    void pressOnRow(int row);

    // A plain pointer, so destroying the fixture does not delete the window, unlike the two
    // unique_ptr members below.
    lab::frmPatientResultInquiry* w = nullptr;
    std::unique_ptr<labtest::InquiryDatabase> db;
    std::unique_ptr<labtest::ScriptedMessageBoxes> boxes;
    QStringList modalOpened;
    // Empty until a handler is assigned; calling it while empty throws std::bad_function_call.
    std::function<int(QWidget*)> modalHandler;
};
