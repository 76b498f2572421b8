/* comment
 */ %a = 1 +;
// unterminated
%b = "abc
