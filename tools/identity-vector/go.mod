module quorvane/tools/identity-vector

go 1.19
