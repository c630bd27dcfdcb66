#pragma once

#include "FakeGmailHost.h"

// FakeGmailHost whose every routed answer (not the scripted ones) waits `answerDelayMs` before
// it is written, as a distant server would; in-flight counts then show how requests overlap.
class DelayedGmailHost : public FakeGmailHost
{
public:
    using FakeGmailHost::FakeGmailHost;

    int answerDelayMs = 0;

protected:
    Answer handle(const Request &request) override
    {
        Answer answer = FakeGmailHost::handle(request);
        if (answerDelayMs > 0)
            answer.delayed(answerDelayMs);
        return answer;
    }
};
