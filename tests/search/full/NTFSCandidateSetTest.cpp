// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner's candidate set: evidence merged, added and withdrawn for
// every candidate that shares a start and cluster size, never for another.
#include <gtest/gtest.h>

#include "search/full/NTFSCandidateSet.h"

namespace korvix {
namespace {

// Only the key (start and cluster size) and the evidence bits are set; everything else keeps its
// default, such as an mftRecordSector of -1.
std::unique_ptr<CSearchedNTFSPartitionInfo> Candidate(uint64_t start, uint32_t k, uint32_t evidence) {
    auto c = std::make_unique<CSearchedNTFSPartitionInfo>();
    c->workingStart = start;
    c->sectorsPerCluster = k;
    c->evidence = evidence;
    return c;
}

TEST(NTFSCandidateSet, MergeInsertsOnceThenAddsEvidenceAndFolders) {
    // The argument caps how many distinct keys the set holds, as the full-set test shows with a
    // cap of 1.
    NTFSCandidateSet set(10);
    CSearchedNTFSPartitionInfo* first = set.Merge(Candidate(2048, 8, kNtfsPrimaryBoot), false);
    ASSERT_NE(first, nullptr);
    // Merging at an existing key returns the candidate already stored there; a true second
    // argument counts one more folder match, giving 2 after two merges.
    EXPECT_EQ(set.Merge(Candidate(2048, 8, kNtfsIndexPlaced), true), first);
    EXPECT_EQ(set.Merge(Candidate(2048, 8, kNtfsIndexPlaced), true), first);
    EXPECT_EQ(set.size(), 1u);
    // Evidence is combined bit by bit with OR, so repeating kNtfsIndexPlaced adds nothing.
    EXPECT_EQ(first->evidence, uint32_t{kNtfsPrimaryBoot | kNtfsIndexPlaced});
    EXPECT_EQ(first->FoldersMatch, 2u);
    // Another cluster size or start is another volume.
    EXPECT_NE(set.Merge(Candidate(2048, 4, kNtfsMftPlaced), false), first);
    EXPECT_NE(set.Merge(Candidate(2056, 8, kNtfsMftPlaced), false), first);
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(first->evidence, uint32_t{kNtfsPrimaryBoot | kNtfsIndexPlaced});
    // A null candidate yields null.
    EXPECT_EQ(set.Merge(nullptr, false), nullptr);
}

TEST(NTFSCandidateSet, AFullSetTakesNoNewKeyButStillMerges) {
    NTFSCandidateSet set(1);
    CSearchedNTFSPartitionInfo* first = set.Merge(Candidate(0, 8, kNtfsPrimaryBoot), false);
    // A new key beyond the cap is refused with null, while an existing key still merges.
    EXPECT_EQ(set.Merge(Candidate(64, 8, kNtfsPrimaryBoot), false), nullptr);
    EXPECT_EQ(set.Merge(Candidate(0, 8, kNtfsBackupBoot), false), first);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(first->evidence, uint32_t{kNtfsPrimaryBoot | kNtfsBackupBoot});
}

TEST(NTFSCandidateSet, EvidenceAtAKeyReachesEveryCandidateThereAndNoOther) {
    NTFSCandidateSet set(10);
    (void)set.Merge(Candidate(100, 8, kNtfsFirstRestart), false);
    (void)set.Merge(Candidate(200, 8, kNtfsFirstRestart), false);
    // Keys are {start, sectorsPerCluster}; only the candidate at {100, 8} is touched.
    set.AddEvidence({100, 8}, kNtfsSecondRestart);
    set.SetMftRecordIfUnknown({100, 8}, 4196);
    set.SetMftRecordIfUnknown({100, 8}, 9999);  // known already: kept
    EXPECT_EQ(set.First({100, 8})->evidence, uint32_t{kNtfsFirstRestart | kNtfsSecondRestart});
    EXPECT_EQ(set.First({100, 8})->mftRecordSector, 4196);
    EXPECT_EQ(set.First({200, 8})->evidence, uint32_t{kNtfsFirstRestart});
    EXPECT_EQ(set.First({200, 8})->mftRecordSector, -1);
    // The same start with another cluster size is another key, and nothing is stored there.
    EXPECT_EQ(set.First({100, 4}), nullptr);
    EXPECT_TRUE(set.AnyAt({100, 8}, [](const CSearchedNTFSPartitionInfo& c) { return c.mftRecordSector == 4196; }));
    EXPECT_FALSE(set.AnyAt({200, 8}, [](const CSearchedNTFSPartitionInfo& c) { return c.mftRecordSector == 4196; }));
}

TEST(NTFSCandidateSet, WithdrawingTheLastEvidenceDropsTheCandidate) {
    NTFSCandidateSet set(10);
    (void)set.Merge(Candidate(100, 8, kNtfsFirstRestart | kNtfsMftPlaced), false);
    (void)set.Merge(Candidate(300, 8, kNtfsFirstRestart), false);
    // The candidate at 100 keeps kNtfsMftPlaced and survives; the one at 300 loses its only bit
    // and is dropped.
    set.Withdraw({100, 8}, kNtfsFirstRestart);
    set.Withdraw({300, 8}, kNtfsFirstRestart);
    set.Withdraw({500, 8}, kNtfsFirstRestart);  // nothing there
    ASSERT_TRUE(set.Contains({100, 8}));
    EXPECT_EQ(set.First({100, 8})->evidence, uint32_t{kNtfsMftPlaced});
    EXPECT_FALSE(set.Contains({300, 8}));
    EXPECT_EQ(set.size(), 1u);
    // Removes every candidate the predicate accepts, here the last one left.
    set.EraseIf([](const CSearchedNTFSPartitionInfo& c) { return c.evidence == kNtfsMftPlaced; });
    EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace korvix
