# The nineteen counts of a callers log, as a sysop would script them: one pass, one index()
# test per keyword and line. A line ends at CR and a LF right after it belongs to that line end,
# so records are split at CR; the LF then leads the next record, where it changes nothing, as no
# keyword holds a LF. The first line is the log's start
# line and is not counted. Prints the counts in the order of the lines 3 to 21 of ORBELIN.SOP,
# with the unknown-speed count (callers minus lines holding "baud.") in place of "baud.".
BEGIN { RS = "\r" }
NR == 1 { next }
{
  if (index($0, "CALLER #")) callers++
  if (index($0, "ANSI Color Graphics Selected!")) ansi++
  if (index($0, "NEW USER ADDED")) new_users++
  if (index($0, "Incorrect password")) passwords++
  if (index($0, "Executed Door")) doors++
  if (index($0, "Non-Public msg")) private_msgs++
  if (index($0, "Public msg")) public_msgs++
  if (index($0, "Message deleted")) deleted++
  if (index($0, "Downloaded")) downloads++
  if (index($0, "Uploaded")) uploads++
  if (index($0, "added to BBS listing")) bbs_list++
  if (index($0, "Comment left for Sysop")) comments++
  if (index($0, "Requested CHAT")) chats++
  if (index($0, "300")) at_300++
  if (index($0, "1200")) at_1200++
  if (index($0, "2400")) at_2400++
  if (index($0, "9600")) at_9600++
  if (index($0, "baud.")) speed_lines++
  if (index($0, "DROPPED TO DOS")) dos++
}
END {
  # Counts are single-precision in the program and stop growing at 2^24.
  printf "%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n", cap(callers), cap(ansi),
    cap(new_users), cap(passwords), cap(doors), cap(private_msgs), cap(public_msgs),
    cap(deleted), cap(downloads), cap(uploads)
  printf "%d\n%d\n%d\n%d\n%d\n%d\n%d\n", cap(bbs_list), cap(comments), cap(chats),
    cap(at_300), cap(at_1200), cap(at_2400), cap(at_9600)
  printf "%d\n%d\n", cap(callers) - cap(speed_lines), cap(dos)
}
function cap(n) { return n > 16777216 ? 16777216 : n + 0 }
