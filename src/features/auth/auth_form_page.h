#pragma once

#include <QString>

class QWidget;

namespace kavrel {

struct AppContext;
class BusyButton;
class EmailCodeSender;
class FrontendTextField;
class TextBlock;

/// Lays out a pushed account screen: the title bar with its back button (Escape does the same),
/// then `card` (at most 560 wide, scrolling when the window is low) over the skin's background.
void buildAuthFormPage(QWidget *screen, AppContext &context, const QString &title, QWidget *card);

/// The card's heading: the skin's application name, following the skin.
TextBlock *authHeading(AppContext &context);

/// The e-mail code entry: the label "邮箱验证码" above the code field (made without a label of its
/// own, so that the send button stands level with the text) and `send` beside the field.
QWidget *emailCodeRow(FrontendTextField *codeField, BusyButton *send);

/// The send-code button, following `sender`: "发送邮件" or the seconds left, a spinner while a
/// code is being sent, enabled only when a code may be sent.
BusyButton *codeSendButton(EmailCodeSender &sender);

} // namespace kavrel
