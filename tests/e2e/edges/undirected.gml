graph [
  directed 0
  node [ id 0 label "a" weight 0.5 ]
  node [ id 1 label "b" weight 1.5 ]
  node [ id 2 label "c" weight 2.5 ]
  node [ id 3 label "d" weight 3.5 ]
  edge [ source 0 target 1 weight 1.5 kind "x" ]
  edge [ source 1 target 0 weight 2 kind "y" ]
  edge [ source 1 target 2 weight 3 kind "x" ]
  edge [ source 3 target 2 weight 0.5 kind "z" ]
  edge [ source 2 target 0 weight 4 kind "x" ]
]
