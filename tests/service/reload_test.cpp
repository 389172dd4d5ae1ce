// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// Reloads under a client loop: a new database renamed over the file, twenty times, while
// a client looks up without a pause. Every answer comes from the old file or the new
// one, none fails, and the new one answers within 1 s of the rename. A damaged file
// renamed in is refused while the old one serves.
#include "http_client.h"
#include "service_db.h"
#include "service_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string AnswerOf(const std::string& tag) {
    return "{\"address\":\"2.0.0.1\",\"canonical\":\"2.0.0.1\",\"found\":true,\"country\":\"美国\",\"area\":\"" + tag +
           "\",\"location\":\"美国" + tag + "\"}\n";
}

// Looks 2.0.0.1 up on one connection after another until stopped; keeps the last answer
// and counts those that were neither edition's.
class ClientLoop {
public:
    ClientLoop(unsigned short port, std::vector<std::string> allowed) : m_allowed(std::move(allowed)) {
        m_thread = std::thread([this, port] {
            // Bounded: the test stops it long before.
            const auto until = Clock::now() + 60s;
            while (!m_stop && Clock::now() < until) {
                HttpConnection c(port);
                for (int i = 0; i < 100 && !m_stop; ++i) {
                    if (!c.Send("GET /v1/lookup/2.0.0.1 HTTP/1.1\r\nHost: x\r\n\r\n")) {
                        ++m_failed;
                        break;
                    }
                    const HttpAnswer a = c.Read();
                    std::lock_guard<std::mutex> lock(m_lock);
                    ++m_answers;
                    if (a.status != 200 || std::find(m_allowed.begin(), m_allowed.end(), a.body) == m_allowed.end()) {
                        ++m_failed;
                        m_wrong = a.body;
                    }
                    m_last = a.body;
                }
            }
        });
    }
    ~ClientLoop() {
        m_stop = true;
        m_thread.join();
    }
    // Waits (at most the deadline) until the answer is body; how long it took.
    std::optional<Clock::duration> WaitFor(const std::string& body, Clock::duration deadline) {
        const auto start = Clock::now();
        while (Clock::now() - start < deadline) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_last == body) {
                    return Clock::now() - start;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }
    int Failed() const { return m_failed; }
    long Answers() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_answers;
    }
    std::string Wrong() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_wrong;
    }

private:
    std::vector<std::string> m_allowed;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_failed{0};
    std::mutex m_lock;
    std::string m_last;
    std::string m_wrong;
    long m_answers = 0;
    std::thread m_thread;
};

// Writes bytes beside the file and renames them over it, as build and export do.
void RenameOver(const TempDir& dir, const std::filesystem::path& file, const Bytes& bytes) {
    const auto fresh = dir.Write("fresh.tmp", bytes);
    std::filesystem::rename(fresh, file);
}

TEST(ServiceReload, TwentyRenamesUnderAClientLoopFailNoRequest) {
    TempDir dir;
    const Bytes editions[] = {ServiceDb("甲"), ServiceDb("乙")};
    const auto file = dir.Write("qqwry.dat", editions[0]);
    LocatorError error{};
    ServiceUnderTest service(service::LoadDatabase(file.string(), &error));
    ASSERT_TRUE(service.Listening());

    ClientLoop client(service.Port(), {AnswerOf("甲"), AnswerOf("乙")});
    ASSERT_TRUE(client.WaitFor(AnswerOf("甲"), 5s));
    for (int i = 1; i <= 20; ++i) {
        RenameOver(dir, file, editions[i % 2]);
        const auto took = client.WaitFor(AnswerOf(i % 2 ? "乙" : "甲"), 3s);
        ASSERT_TRUE(took) << "rename " << i << ": the new file never answered";
        EXPECT_LT(*took, 1s) << "rename " << i << ": the new file answered after "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(*took).count() << " ms";
    }

    // A damaged file is refused: the last good one keeps answering.
    Bytes damaged = editions[1];
    Put(damaged, 4, U32Bytes(0xFFFFFF00)); // the index's end beyond the file
    RenameOver(dir, file, damaged);
    const auto until = Clock::now() + 3s;
    while (HttpRequest(service.Port(), "GET", "/metrics").body.find("reloads_total{result=\"failed\"} 1") ==
               std::string::npos &&
           Clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    const std::string metrics = HttpRequest(service.Port(), "GET", "/metrics").body;
    EXPECT_NE(metrics.find("quarnel_database_reloads_total{result=\"failed\"} 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("quarnel_database_reloads_total{result=\"ok\"} 20\n"), std::string::npos) << metrics;
    EXPECT_EQ(HttpRequest(service.Port(), "GET", "/v1/lookup/2.0.0.1").body, AnswerOf("甲"));

    // A file deleted without a replacement: the reader keeps serving what it has.
    std::filesystem::remove(file);
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(HttpRequest(service.Port(), "GET", "/v1/lookup/2.0.0.1").body, AnswerOf("甲"));

    EXPECT_GT(client.Answers(), 20);
    EXPECT_EQ(client.Failed(), 0) << "an answer that was neither edition's: " << client.Wrong();
    service.Stop();
    EXPECT_NE(service.Messages().find("refused: cannot open database '" + file.string() +
                                      "': the index runs past the end of the file; still serving the one loaded at "),
              std::string::npos)
        << service.Messages();
}

} // namespace
