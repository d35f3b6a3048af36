// SPDX-License-Identifier: MIT
// The memo stream: holds one memo's text; a write-mode stream stores it into the memo file and record.
#include "TMyBlobFile.h"

#include "DbfErrors.h"
#include "TDbf.h"

TMyBlobFile::TMyBlobFile(TBlobStreamMode mode, TDbf& owner, TField& memoField)
    : Mode(mode), Owner(owner), MemoField(memoField)
{
}

TMyBlobFile::~TMyBlobFile()
{
    try {
        Store();
    } catch (...) {
        // A destructor must not throw; the dataset calls Store() at post to see errors.
    }
}

void TMyBlobFile::Store()
{
    if (Mode != TBlobStreamMode::bmWrite || m_stored)
        return;
    m_stored = true;
    // The text is what lies before the position at which the writer stopped.
    SetSize(Position());
    Owner.StoreMemo(*this);
}
