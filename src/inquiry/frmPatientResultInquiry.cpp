#include "frmPatientResultInquiry.h"

#include "Modal.h"

namespace lab {

frmPatientResultInquiry* frmPatientResultInquiry::instance() {
    static frmPatientResultInquiry* window = new frmPatientResultInquiry();
    return window;
}

frmPatientResultInquiry::frmPatientResultInquiry() {
    setObjectName(QStringLiteral("frmPatientResultInquiry"));
    setWindowTitle(QStringLiteral("Patient's Result Inquiry"));
}

void frmPatientResultInquiry::SizeControls(float& X) { (void)X; }

void frmPatientResultInquiry::showModal() {
    Modal::exec(this);
    m_SearchType.clear();
}

} // namespace lab
