#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lab {

enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::Ok;
};

// Every message box of the program goes through here. Tests install a responder that records
// each box and answers it, so that no test waits on a modal box.
class MessageBoxService {
public:
    using Responder = std::function<MsgResult(const MessageRequest&)>;

    static MsgResult show(const MessageRequest& request);
    static MsgResult show(const QString& text, const QString& caption,
                          MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok,
                          MsgResult defaultButton = MsgResult::Ok);

    // Replaces the real boxes; pass an empty function to restore them.
    static void setResponder(Responder responder);
    static bool hasResponder();
};

// The application's title, the caption of the program's own error and information boxes.
QString applicationTitle();

// Shows an unexpected failure's description in a box with the application's title.
void reportFailure(const QString& description);

} // namespace lab
