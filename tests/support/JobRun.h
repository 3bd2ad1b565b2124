#pragma once

// A maintenance job run to its end on the calling thread's wait: its result, or -100 when it did not start.
template <typename Job>
int RunJob(Job& job)
{
    if (!job.Start(nullptr, 0))
        return -100;
    job.Wait();
    return job.GetResult();
}
