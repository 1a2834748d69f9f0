/*
 * Replaces the program's message box display with a scripted list, so a test can drive code that
 * asks the user something. The constructor registers answer() as the responder, expect() queues
 * boxes, and each box shown takes the oldest queued entry. Mismatches are collected as text rather
 * than raised at once, and verify() or the destructor reports them together.
 */
#include "ScriptedMessageBoxes.h"

#include <QTest>

namespace labtest {

ScriptedMessageBoxes::ScriptedMessageBoxes() {
    lab::MessageBoxService::setResponder(
        [this](const lab::MessageRequest& r) { return answer(r); });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    // The registered lambda holds this, so it has to be replaced before the object's storage goes.
    lab::MessageBoxService::setResponder({});
    if (!m_verified && (!m_expected.isEmpty() || !m_failures.isEmpty()))
        verify();
}

ScriptedMessageBoxes& ScriptedMessageBoxes::expect(const QString& textPart, lab::MsgResult answer,
                                                   const QString& caption) {
    m_expected.append({textPart, caption, answer});
    // A new expectation reopens the check, so the destructor verifies again even after an earlier
    // verify().
    m_verified = false;
    return *this;
}

lab::MsgResult ScriptedMessageBoxes::answer(const lab::MessageRequest& request) {
    m_shown.append(request);
    m_verified = false;
    if (m_expected.isEmpty()) {
        // The two-argument arg() substitutes both places in one pass, so a "%2" inside the box
        // text stays literal.
        m_failures << QStringLiteral("unexpected message box: \"%1\" (caption \"%2\")")
                          .arg(request.text, request.caption);
        // Answer as a user closing it would.
        return request.buttons == lab::MsgButtons::YesNo ? lab::MsgResult::No
                                                         : lab::MsgResult::Ok;
    }
    // The entry is used up even when the box does not match, so one wrong box does not shift the
    // later ones.
    const Expectation e = m_expected.takeFirst();
    // A null caption means none was asked for; otherwise the caption must be equal, while the text
    // need only contain the part.
    if (!request.text.contains(e.textPart) ||
        (!e.caption.isNull() && request.caption != e.caption))
        m_failures << QStringLiteral("expected a box with \"%1\"%2, got \"%3\" (caption \"%4\")")
                          .arg(e.textPart,
                               e.caption.isNull() ? QString()
                                                  : QStringLiteral(" captioned \"%1\"").arg(e.caption),
                               request.text, request.caption);
    return e.answer;
}

bool ScriptedMessageBoxes::verify() {
    m_verified = true;
    for (const Expectation& e : std::as_const(m_expected))
        m_failures << QStringLiteral("expected message box never shown: \"%1\"").arg(e.textPart);
    // Both lists are emptied as they are reported, so a second call does not repeat the same
    // failures.
    m_expected.clear();
    if (m_failures.isEmpty())
        return true;
    const QString all = m_failures.join(u'\n');
    m_failures.clear();
    QTest::qFail(qPrintable(all), __FILE__, __LINE__);
    return false;
}

void ScriptedMessageBoxes::clear() {
    m_expected.clear();
    m_shown.clear();
    m_failures.clear();
    m_verified = false;
}

} // namespace labtest
