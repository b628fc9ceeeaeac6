#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Reads an interchange with Business::Edifact::Interchange, a parser written
# apart from relvex, and prints every segment as the parser understood it:
# the tag, then each data element after a GS byte (0x1D), its components
# separated by US bytes (0x1F), release characters removed. A last line
# "messages=N" gives the parser's own count of messages.
use strict;
use warnings;
use Business::Edifact::Interchange;

# The parser reports a wrong message count or mismatched references in UNZ
# only as warnings: make them fatal.
$SIG{__WARN__} = sub { die @_ };

my @seen;
sub note {
    my ( $tag, $elements ) = @_;
    push @seen,
      join( "\x1d", $tag, map { join "\x1f", @{$_} } @{$elements} );
}

{
    no warnings 'redefine';
    my $package = 'Business::Edifact::Interchange';
    my %original =
      map { $_ => $package->can($_) }
      qw(interchange_header message_header message_trailer interchange_trailer);

    *Business::Edifact::Interchange::interchange_header = sub {
        my ( $self, @data ) = @_;
        my $components = $original{interchange_header}->(@_);
        note( 'UNB', $components );
        return $components;
    };
    *Business::Edifact::Interchange::message_header = sub {
        my ( $self, @data ) = @_;
        note( 'UNH', $self->split_components(@data) );
        return $original{message_header}->(@_);
    };
    *Business::Edifact::Interchange::message_trailer = sub {
        my ( $self, $message, @data ) = @_;
        note( 'UNT', $self->split_components(@data) );
        return $original{message_trailer}->(@_);
    };
    *Business::Edifact::Interchange::interchange_trailer = sub {
        my ( $self, @data ) = @_;
        note( 'UNZ', $self->split_components(@data) );
        return $original{interchange_trailer}->(@_);
    };
    # The message segments are taken as the parser splits and unescapes
    # them; its own handlers serve book ordering, not FINSTA.
    *Business::Edifact::Interchange::user_data_segment = sub {
        my ( $self, $message, $tag, @data ) = @_;
        note( $tag, $self->split_components(@data) );
        return;
    };
}

my $path = shift @ARGV or die "usage: read_interchange.pl FILE\n";
open my $in, '<:raw', $path or die "cannot open $path: $!\n";
my $text = do { local $/; <$in> };
close $in;

my $interchange = Business::Edifact::Interchange->new;
$interchange->parse($text);
binmode STDOUT, ':encoding(UTF-8)';
print "$_\n" for @seen;
print 'messages=', scalar @{ $interchange->messages }, "\n";
