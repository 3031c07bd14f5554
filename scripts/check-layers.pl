#!/usr/bin/perl
# Checks the one-way dependency rules of src/platform and src/core (see docs/architecture.md):
#   - an area includes only itself and areas of a lower rank (%RANK below);
#   - platform and core include nothing of the widget layer (src/ui) and only the Qt modules of %QT_MODULES;
#   - the code of src/core (comments aside) never looks a widget up (inherits("..."), findChild) and never names
#     a widget class: neither a class defined in a src/ui header nor a Qt Widgets class;
#   - the widget layer (src/ui) never includes the composition root (core/app/ApplicationRoot.h): screens are
#     handed what they use;
#   - every ranked area has its folder, and every folder of src/core is named in docs/architecture.md;
#   - docs/architecture.md has at most 250 lines.
# Prints one line per violation (file:line: what) and exits 1 when there is any.
#
# Usage: scripts/check-layers.pl [--qt-headers DIR] [SOURCE_ROOT]
#   SOURCE_ROOT  the repository (default: the one holding this script)
#   DIR          Qt's header folder, which tells the module of an include such as <QLabel>
#                (default: `qtpaths6 --query QT_INSTALL_HEADERS`)
# Written in Perl (part of every Debian system) so that the whole tree is read by one process.
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Find qw(find);
use Cwd qw(abs_path);

# Rank of every area: an area includes only areas of a lower rank. A new folder under src/core must be given
# its rank here before the check passes.
my %RANK = (
    'platform' => 0,
    'core/util' => 1,
    'core/state' => 2,
    'core/ui' => 3,
    'core/productdb' => 4, 'core/readerdb' => 4,
    'core/services' => 5,
    'core/bookshelf' => 6, 'core/notifications' => 6, 'core/reader' => 6, 'core/capture' => 6,
    'core/packages' => 6,
    'core/launch' => 7,
    'core/app' => 8,
);

# The Qt modules each layer may include.
my %QT_MODULES = (
    platform => [qw(QtCore QtNetwork QtConcurrent)],
    core => [qw(QtCore QtGui QtNetwork QtConcurrent)],
);

# Code that src/core must not contain: a regular expression and the reason.
my @CORE_FORBIDDEN_CODE = (
    [qr/\binherits\s*\(\s*"/, 'a screen looked up by its class name: reach it through a core/ui interface'],
    [qr/\bfindChild/, 'a widget looked up by name: reach it through a core/ui interface'],
);

my $qt_headers = '';
my $root = '';
while (@ARGV) {
    my $arg = shift @ARGV;
    if ($arg eq '--qt-headers') {
        $qt_headers = shift @ARGV // die "--qt-headers needs a folder\n";
    } elsif ($arg eq '-h' || $arg eq '--help') {
        open my $self, '<', $0 or die;
        while (<$self>) {
            next if $. == 1;
            last unless /^#/;
            s/^# ?//;
            print;
        }
        exit 0;
    } else {
        $root = $arg;
    }
}
$root ||= dirname(dirname(abs_path($0)));
chdir $root or die "no source root $root\n";
if (!$qt_headers) {
    $qt_headers = `qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null` // '';
    chomp $qt_headers;
}

# The Qt module of every public Qt header name (QLabel -> QtWidgets).
my %module_of;
if ($qt_headers && -d $qt_headers) {
    opendir my $top, $qt_headers or die;
    for my $module (grep { /^Qt/ && -d "$qt_headers/$_" } readdir $top) {
        opendir my $dir, "$qt_headers/$module" or next;
        $module_of{$_} //= $module for grep { /^Q[A-Z]\w*$/ && $_ !~ /^Qt/ } readdir $dir;
        $module_of{$module} = $module;
    }
} else {
    warn "warning: no Qt header folder (pass --qt-headers): only <QtModule/...> includes are checked\n";
}

sub qt_module {
    my ($header) = @_;
    return $1 if $header =~ m{^(Qt\w+)/};
    return $module_of{$header} // '';
}

sub files_under {
    my @files;
    for my $dir (@_) {
        next unless -d $dir;
        find({wanted => sub { push @files, $File::Find::name if -f && /\.(h|cpp|c)$/ }, no_chdir => 1}, $dir);
    }
    return sort @files;
}

sub read_file {
    my ($path) = @_;
    open my $in, '<', $path or die "$path: $!\n";
    local $/;
    return <$in>;
}

# The source with its comments blanked out; line numbers and string literals are kept.
sub code_of {
    my ($text) = @_;
    $text =~ s{("(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')|//[^\n]*|/\*(.*?)\*/}
              {defined $1 ? $1 : "\n" x (($2 // '') =~ tr/\n//)}gse;
    return $text;
}

# Widget class names: the classes defined (not only declared) in src/ui headers, and Qt Widgets' classes.
my %widget_names;
for my $header (grep { /\.h$/ } files_under('src/ui')) {
    for (split /\n/, code_of(read_file($header))) {
        $widget_names{$1} = 1 if /^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^;]*|\{[^;]*)?$/;
    }
}
$widget_names{$_} = 1 for grep { $module_of{$_} eq 'QtWidgets' && !/^Qt/ } keys %module_of;
my $widget_pattern = join '|', sort keys %widget_names;
$widget_pattern = $widget_pattern ? qr/\b($widget_pattern)\b/ : undef;

my $violations = 0;
sub report {
    my ($where, $what) = @_;
    print "$where: $what\n";
    $violations++;
}

sub check_include {
    my ($where, $area, $layer, $bracket, $target) = @_;
    if ($bracket eq '<') {
        my $module = qt_module($target);
        my @allowed = @{$QT_MODULES{$layer}};
        report($where, "$area includes <$target> of $module (allowed: @allowed)")
            if $module && !grep { $_ eq $module } @allowed;
        return;
    }
    if ($target =~ m{^ui/}) {
        report($where, "$area includes the widget layer (\"$target\")");
    } elsif ($target =~ m{^core/([^/]+)/}) {
        my $other = "core/$1";
        return if $other eq $area;
        if ($layer eq 'platform') {
            report($where, "platform includes core (\"$target\")");
        } elsif (!defined $RANK{$other}) {
            report($where, "\"$target\": $other has no rank (add it to %RANK in scripts/check-layers.pl)");
        } elsif ($RANK{$other} >= $RANK{$area}) {
            report($where, "$area (rank $RANK{$area}) includes \"$target\" of $other (rank $RANK{$other}): "
                . 'only lower ranks');
        }
    }
}

for my $file (files_under('src/platform', 'src/core')) {
    my $area = $file =~ m{^src/platform/} ? 'platform' : $file =~ m{^src/core/([^/]+)/} ? "core/$1" : '';
    if (!$area) {
        report($file, 'not inside an area folder of src/core');
        next;
    }
    if (!defined $RANK{$area}) {
        report($file, "$area has no rank (add it to %RANK in scripts/check-layers.pl)");
        next;
    }
    my ($layer) = split m{/}, $area;
    my $line = 0;
    for my $text (split /\n/, code_of(read_file($file)), -1) {
        $line++;
        my $where = "$file:$line";
        if ($text =~ /^\s*#\s*include\s*([<"])([^">]+)[">]/) {
            check_include($where, $area, $layer, $1, $2);
            next;
        }
        next unless $layer eq 'core';
        for my $rule (@CORE_FORBIDDEN_CODE) {
            report($where, $rule->[1]) if $text =~ $rule->[0];
        }
        report($where, "names the widget class $1: reach screens through core/ui interfaces")
            if $widget_pattern && $text =~ $widget_pattern;
    }
}

# Screens are handed the bookshelf, its holders and the launcher by whoever makes them, never reach the root.
# (The shell still calls some of core/app's start-up operations.)
for my $file (files_under('src/ui')) {
    my $line = 0;
    for my $text (split /\n/, code_of(read_file($file)), -1) {
        $line++;
        report("$file:$line", "the widget layer includes the composition root (\"$1\"): hand the screen what it uses")
            if $text =~ m{^\s*#\s*include\s*"(core/app/ApplicationRoot\.h)"};
    }
}

# The ranks and the map name what is there: no rank without its folder, no folder the map leaves out.
my $map = -f 'docs/architecture.md' ? read_file('docs/architecture.md') : '';
for my $area (sort keys %RANK) {
    report('scripts/check-layers.pl', "$area has a rank but no folder src/$area") unless -d "src/$area";
}
opendir my $core_dir, 'src/core' or die "no src/core\n";
for my $name (sort grep { !/^\./ && -d "src/core/$_" } readdir $core_dir) {
    report('docs/architecture.md', "src/core/$name is not named in the map") unless $map =~ m{\bcore/\Q$name\E\b};
}
# The map stays a map: past this many lines it has become a second copy of the headers, read by nobody.
my $MAP_MOST_LINES = 250;
my $map_lines = () = $map =~ /\n/g;
$map_lines++ if length($map) && substr($map, -1) ne "\n";
report('docs/architecture.md', "$map_lines lines, more than $MAP_MOST_LINES: condense it (say where, not how)")
    if $map_lines > $MAP_MOST_LINES;

if ($violations) {
    print STDERR "check-layers: $violations violation(s) of the layer rules\n";
    exit 1;
}
print "check-layers: no violation\n";
