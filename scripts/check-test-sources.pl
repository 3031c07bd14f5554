#!/usr/bin/perl
# Checks that every test source compiles on its own. The test programs are compiled in batches (a "unity" build:
# several files in one translation unit), where a file can lean on what an earlier file of its batch declared or
# brought in with `using namespace`; a build of each file alone would then fail. Each file of each batch is
# compiled here alone, syntax only, with its program's own flags and precompiled header (from the build's
# compile_commands.json), several at once. A build without batches compiles each file alone already: nothing
# is left to check.
# Prints the compiler's messages for each file that fails and exits 1 when there is any.
#
# Usage: scripts/check-test-sources.pl BUILD_DIR [SOURCE_ROOT]
#   BUILD_DIR    a configured and built build folder
#   SOURCE_ROOT  the repository (default: the one holding this script); only its tests/ files are checked
# Options from the environment: JOBS (compilers run at once; default: the cores).
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Basename qw(dirname);
use File::Temp qw(tempdir);
use JSON::PP;
use POSIX qw(:sys_wait_h);
use Text::ParseWords qw(shellwords);

my $build = shift @ARGV or die "usage: $0 BUILD_DIR [SOURCE_ROOT]\n";
my $root = abs_path(shift(@ARGV) // dirname(dirname(abs_path($0))));
my $database = "$build/compile_commands.json";
open my $in, '<', $database or die "no $database: configure the build first\n";
my $entries = decode_json(do { local $/; <$in> });
close $in;

# Each test file of each batch, once per set of macros it is compiled with (the screen programs' main() differs
# from the others').
my (@jobs, %seen);
for my $entry (@$entries) {
    next unless $entry->{file} =~ m{/Unity/unity_\d+_cxx\.cxx$};
    open my $batch, '<', $entry->{file} or die "no $entry->{file}: build first\n";
    my @sources = map { /^\s*#\s*include\s+"([^"]+)"/ ? $1 : () } <$batch>;
    close $batch;
    my @args = exists $entry->{arguments} ? @{$entry->{arguments}} : shellwords($entry->{command});
    my @flags;
    while (@args) {
        my $arg = shift @args;
        if ($arg eq '-o' || $arg eq '-c' || $arg =~ /^-M[FTQ]$/) {
            shift @args;
        } elsif ($arg !~ /^-M+D$/) {
            push @flags, $arg;
        }
    }
    my $macros = join ' ', sort grep { /^-D/ } @flags;
    for my $source (@sources) {
        next unless index($source, "$root/tests/") == 0;
        next if $seen{"$source\0$macros"}++;
        push @jobs, { source => $source, dir => $entry->{directory}, command => [@flags, '-fsyntax-only', $source] };
    }
}
if (!@jobs) {
    print "No batched test files in $build: each is compiled on its own by the build.\n";
    exit 0;
}

my $parallel = $ENV{JOBS} || do { my $n = `nproc 2>/dev/null`; chomp $n; $n || 2 };
my $logs = tempdir(CLEANUP => 1);
my (%running, @failed);
my $next = 0;
my $finish = sub {
    my ($pid, $status) = @_;
    my $job = delete $running{$pid} or return;
    return if $status == 0;
    open my $log, '<', $job->{log};
    my @lines = <$log>;
    # The first errors tell the cause; the rest of a cascade would drown the other files'.
    splice @lines, 60, scalar(@lines) - 60, "  [... more lines ...]\n" if @lines > 60;
    push @failed, { source => $job->{source}, messages => join '', @lines };
};
while ($next < @jobs || %running) {
    while ($next < @jobs && keys(%running) < $parallel) {
        my $job = $jobs[$next];
        $job->{log} = "$logs/$next.log";
        ++$next;
        my $pid = fork // die "fork: $!\n";
        if ($pid == 0) {
            open STDOUT, '>', $job->{log} or die;
            open STDERR, '>&', \*STDOUT or die;
            chdir $job->{dir} or die "no $job->{dir}\n";
            exec @{$job->{command}} or die "cannot run $job->{command}[0]: $!\n";
        }
        $running{$pid} = $job;
    }
    my $pid = waitpid(-1, 0);
    last if $pid <= 0;
    $finish->($pid, $?);
}

for my $failure (sort { $a->{source} cmp $b->{source} } @failed) {
    print "--- $failure->{source} does not compile on its own:\n$failure->{messages}\n";
}
my $files = @jobs;
if (@failed) {
    printf "%d of %d test files do not compile on their own (each must include and name what it uses).\n",
        scalar @failed, $files;
    exit 1;
}
print "Each of $files test files compiles on its own.\n";
exit 0;
